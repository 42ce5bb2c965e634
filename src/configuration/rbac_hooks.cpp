/*
 * Routes access-control calls through one file-local table of function pointers. rbacSetHookTable
 * copies a caller's table into it; the other functions load their slot into a local, test it and
 * pass their arguments on unchanged. An empty slot answers the same false, 0 or null that an
 * installed function may return, so a caller cannot tell the two cases apart by the result.
 */
#include "configuration/rbac_hooks.h"

namespace {

// Static storage starts out zeroed, so until rbacSetHookTable runs every slot is null and each
// forwarder takes its default branch.
RbacHookTable g_table;

}  // namespace

extern "C" {

// Replaces the table as a whole and does not merge: a slot that is null in the new table becomes
// empty even if it was filled before. The struct is copied, so the caller may discard it, but the
// functions it points to must stay loaded.
void rbacSetHookTable(const RbacHookTable* table) {
  if (!table) return;
  g_table = *table;
  // The exit function belongs to whoever installs the table; the runtime
  // never ends the access control through it.
  g_table.exit = nullptr;
}

void rbacInit(void) {
  if (auto f = g_table.init) f();
}

bool rbacIsRoleAssignedToUser(const char* loginName, const char* roleName) {
  auto f = g_table.isRoleAssignedToUser;
  return f ? f(loginName, roleName) : false;
}

// With an empty slot userId is not written, so it holds a usable id only after a true result.
bool rbacAuthenticateUserPassword(const char* loginName, const char* password, uint16_t* userId) {
  auto f = g_table.authenticateUserPassword;
  return f ? f(loginName, password, userId) : false;
}

bool rbacAuthenticateUserToken(const char* token, uint16_t* userId) {
  auto f = g_table.authenticateUserToken;
  return f ? f(token, userId) : false;
}

uint16_t rbacGetIdFromLoginName(const char* loginName) {
  auto f = g_table.getIdFromLoginName;
  return f ? f(loginName) : 0;
}

const char* rbacGetLoginNameFromId(uint16_t userId) {
  auto f = g_table.getLoginNameFromId;
  return f ? f(userId) : nullptr;
}

uint16_t rbacGetIdFromRoleName(const char* roleName) {
  auto f = g_table.getIdFromRoleName;
  return f ? f(roleName) : 0;
}

const char* rbacGetRoleNameFromId(uint16_t roleId) {
  auto f = g_table.getRoleNameFromId;
  return f ? f(roleId) : nullptr;
}

bool rbacGetRoleIDs(const char* loginName, uint16_t* roleIds, uint32_t* count) {
  auto f = g_table.getRoleIDs;
  return f ? f(loginName, roleIds, count) : false;
}

bool rbacCreateUser(const char* loginName) {
  auto f = g_table.createUser;
  return f ? f(loginName) : false;
}

bool rbacDeleteUser(const char* loginName) {
  auto f = g_table.deleteUser;
  return f ? f(loginName) : false;
}

bool rbacCreateRole(const char* roleName) {
  auto f = g_table.createRole;
  return f ? f(roleName) : false;
}

bool rbacDeleteRole(const char* roleName) {
  auto f = g_table.deleteRole;
  return f ? f(roleName) : false;
}

bool rbacAssignUserRole(const char* loginName, const char* roleName) {
  auto f = g_table.assignUserRole;
  return f ? f(loginName, roleName) : false;
}

bool rbacReleaseUserRole(const char* loginName, const char* roleName) {
  auto f = g_table.releaseUserRole;
  return f ? f(loginName, roleName) : false;
}

bool rbacSetProperty(uint32_t kind, const char* element, const char* property, const char* value) {
  auto f = g_table.setProperty;
  return f ? f(kind, element, property, value) : false;
}

// An empty slot leaves the buffer as it was, without even a terminator. The size is passed on
// unchecked.
bool rbacGetProperty(uint32_t kind, const char* element, const char* property, char* buffer, uint32_t size) {
  auto f = g_table.getProperty;
  return f ? f(kind, element, property, buffer, size) : false;
}

// The list is later handed to whatever functions the table holds at that time, so the create,
// destroy, first and next slots must come from the same implementation.
RbacList* rbacCreateRbacList(uint32_t listKind, const char* name) {
  auto f = g_table.createRbacList;
  return f ? f(listKind, name) : nullptr;
}

void rbacDestroyRbacList(RbacList* list) {
  if (auto f = g_table.destroyRbacList) f(list);
}

const char* rbacGetFirst(RbacList* list) {
  auto f = g_table.getFirst;
  return f ? f(list) : nullptr;
}

const char* rbacGetNext(RbacList* list) {
  auto f = g_table.getNext;
  return f ? f(list) : nullptr;
}

bool rbacExportUsers(const char* filePath) {
  auto f = g_table.exportUsers;
  return f ? f(filePath) : false;
}

bool rbacExportUsersEx(const char* device, const char* localPath) {
  auto f = g_table.exportUsersEx;
  return f ? f(device, localPath) : false;
}

bool rbacImportUsers(const char* filePath) {
  auto f = g_table.importUsers;
  return f ? f(filePath) : false;
}

bool rbacImportUsersEx(const char* device, const char* localPath) {
  auto f = g_table.importUsersEx;
  return f ? f(device, localPath) : false;
}

// False can also mean that no check ran, because the slot is empty.
bool rbacCheckConsistency(void) {
  auto f = g_table.checkConsistency;
  return f ? f() : false;
}

// Uses its own slot and does not fall back to setProperty when that slot is empty.
bool rbacSetPropertyRaw(uint32_t kind, const char* element, const char* property, const char* value) {
  auto f = g_table.setPropertyRaw;
  return f ? f(kind, element, property, value) : false;
}

}  // extern "C"
