#pragma once
// Access-control forwarders. Every rbac operation of the runtime is a
// forwarder that calls the function in its slot of the hook table and,
// while the slot is empty, answers a fixed default (false, 0, none or
// nothing done), so callers and loaded modules may use the operations
// whether or not an access control is installed.
//
// The table is filled once during start-up, before the operations are
// used, and read without a lock; each forwarder reads its slot once per
// call. Thread safety of the operations is the business of the installed
// implementation.
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

// List of names handed out by the installed access control.
typedef struct RbacList RbacList;
typedef void (*RbacNotifyCallback)(uint32_t user);

// One slot per operation, in slot order 0-30; element kinds are 1 role,
// 2 user; list kinds 1-5 as the access control defines them.
typedef struct RbacHookTable {
  void (*init)(void);                                                                   // 0
  void (*exit)(void);                                                                   // 1: never forwarded
  bool (*isRoleAssignedToUser)(const char* loginName, const char* roleName);            // 2
  bool (*authenticateUserPassword)(const char* loginName, const char* password, uint16_t* userId);  // 3
  bool (*authenticateUserToken)(const char* token, uint16_t* userId);                   // 4
  uint16_t (*getIdFromLoginName)(const char* loginName);                                // 5
  const char* (*getLoginNameFromId)(uint16_t userId);                                   // 6
  uint16_t (*getIdFromRoleName)(const char* roleName);                                  // 7
  const char* (*getRoleNameFromId)(uint16_t roleId);                                    // 8
  bool (*getRoleIDs)(const char* loginName, uint16_t* roleIds, uint32_t* count);        // 9
  bool (*createUser)(const char* loginName);                                            // 10
  bool (*deleteUser)(const char* loginName);                                            // 11
  bool (*createRole)(const char* roleName);                                             // 12
  bool (*deleteRole)(const char* roleName);                                             // 13
  bool (*assignUserRole)(const char* loginName, const char* roleName);                  // 14
  bool (*releaseUserRole)(const char* loginName, const char* roleName);                 // 15
  bool (*setProperty)(uint32_t kind, const char* element, const char* property, const char* value);  // 16
  bool (*getProperty)(uint32_t kind, const char* element, const char* property, char* buffer, uint32_t size);  // 17
  bool (*deletePropertyImpl)(uint32_t kind, const char* element, const char* property);  // 18: no forwarder
  RbacList* (*createRbacList)(uint32_t listKind, const char* name);                     // 19
  void (*destroyRbacList)(RbacList* list);                                              // 20
  const char* (*getFirst)(RbacList* list);                                              // 21
  const char* (*getNext)(RbacList* list);                                               // 22
  bool (*exportUsers)(const char* filePath);                                            // 23
  bool (*exportUsersEx)(const char* device, const char* localPath);                     // 24
  bool (*importUsers)(const char* filePath);                                            // 25
  bool (*importUsersEx)(const char* device, const char* localPath);                     // 26
  void* (*subscribeNotificationImpl)(RbacNotifyCallback callback, uint32_t user);       // 27: no forwarder
  void (*unsubscribeNotificationImpl)(void* subscription);                              // 28: no forwarder
  bool (*checkConsistency)(void);                                                       // 29
  bool (*setPropertyRaw)(uint32_t kind, const char* element, const char* property, const char* value);  // 30
} RbacHookTable;

#define RBAC_HOOK_SLOTS 31

#ifdef __cplusplus
static_assert(sizeof(RbacHookTable) == RBAC_HOOK_SLOTS * sizeof(void (*)(void)), "one pointer per slot");
static_assert(offsetof(RbacHookTable, exit) == 1 * sizeof(void*), "slot 1");
static_assert(offsetof(RbacHookTable, getProperty) == 17 * sizeof(void*), "slot 17");
static_assert(offsetof(RbacHookTable, setPropertyRaw) == 30 * sizeof(void*), "slot 30");
extern "C" {
#endif

// Copies every slot but `exit` into the runtime's table; a null table
// changes nothing.
void rbacSetHookTable(const RbacHookTable* table);

void rbacInit(void);
bool rbacIsRoleAssignedToUser(const char* loginName, const char* roleName);
bool rbacAuthenticateUserPassword(const char* loginName, const char* password, uint16_t* userId);
bool rbacAuthenticateUserToken(const char* token, uint16_t* userId);
uint16_t rbacGetIdFromLoginName(const char* loginName);
const char* rbacGetLoginNameFromId(uint16_t userId);
uint16_t rbacGetIdFromRoleName(const char* roleName);
const char* rbacGetRoleNameFromId(uint16_t roleId);
bool rbacGetRoleIDs(const char* loginName, uint16_t* roleIds, uint32_t* count);
bool rbacCreateUser(const char* loginName);
bool rbacDeleteUser(const char* loginName);
bool rbacCreateRole(const char* roleName);
bool rbacDeleteRole(const char* roleName);
bool rbacAssignUserRole(const char* loginName, const char* roleName);
bool rbacReleaseUserRole(const char* loginName, const char* roleName);
bool rbacSetProperty(uint32_t kind, const char* element, const char* property, const char* value);
bool rbacGetProperty(uint32_t kind, const char* element, const char* property, char* buffer, uint32_t size);
RbacList* rbacCreateRbacList(uint32_t listKind, const char* name);
void rbacDestroyRbacList(RbacList* list);
const char* rbacGetFirst(RbacList* list);
const char* rbacGetNext(RbacList* list);
bool rbacExportUsers(const char* filePath);
bool rbacExportUsersEx(const char* device, const char* localPath);
bool rbacImportUsers(const char* filePath);
bool rbacImportUsersEx(const char* device, const char* localPath);
bool rbacCheckConsistency(void);
bool rbacSetPropertyRaw(uint32_t kind, const char* element, const char* property, const char* value);

#ifdef __cplusplus
}
#endif
