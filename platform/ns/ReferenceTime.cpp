/*
 * Turns the wall clock's Unix time into seconds since the reference date.
 */
#include "platform/ns/ReferenceTime.h"

#include "platform/ns/Clock.h"
#include "platform/ns/Value.h"

double CurrentReferenceTime() { return ns::Value::Date::fromUnixTime(ns::wallClockNow()).sinceReferenceDate; }
