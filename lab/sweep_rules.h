// sweep_rules.h -- the rules a sweep may vary, as the rules record's field table names them: found by their
// short name, checked against their range, and set in a record handed to the game.
#pragma once

#include <string>

#include "lab/sweep_file.h"

// The row of the field table named `name`, or -1.
int FindRuleField(const std::string& name);
// Every rule's short name, comma separated, for a message.
std::string RuleFieldNames();
const char* RuleFieldName(int field);
double RuleFieldLowest(int field);
double RuleFieldHighest(int field);
// "from LOW to HIGH UNIT", for a message.
std::string RuleFieldRange(int field);
// A value as the rule holds it (a float rule rounds it), and written as the shortest text that reads back
// to that value.
double AsRuleValue(int field, double value);
std::string FormatRuleValue(int field, double value);

// The rules the lab hands the game for `run`: the game's own, with the varied ones set to the run's values.
void UseRunRules(const Sweep& sweep, const SweepRun& run);
