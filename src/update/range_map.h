#pragma once
// Offset range map: a sorted set of disjoint ranges (start, length), each
// with a data pointer, that finds where the ranges of a new installation
// collide. A range equal to a stored one is judged by the caller's
// comparison of the two data pointers; one that overlaps a stored range
// without being equal is a conflict. Zero-length ranges claim nothing and
// are never stored.
//
// Cost: one heap node per stored range (the tree link, start, length,
// data, a flag); insertion O(log n). No lock: one owner at a time.
#include <cstdint>

// Whether the data of two equal ranges agree.
using RangeCompareFn = bool (*)(void* newData, void* storedData);
using RangeFreeFn = void (*)(void* data);

struct RangeMap;

// Null when memory is short or a callback is missing.
RangeMap* rangeMapCreate(RangeCompareFn compareData, RangeFreeFn freeData);
// True when the range was stored as a new node (or has length 0); for a
// range equal to a stored one, compareData(data, stored data); false for
// an overlap or when memory is short. The map always takes `data` over:
// when it is not stored, freeData(data) is called before the answer.
bool rangeMapInsert(RangeMap* map, uint32_t start, uint32_t length, void* data);
// freeData for every stored node, then the nodes and the map are freed.
void rangeMapFree(RangeMap* map);
