// sweep_rules.h -- the rules a sweep varies, as the rules record's field table (world/rules.h) names, bounds
// and types them: their values as text, and the record a run hands the game.
#pragma once

#include <charconv>
#include <cstdio>
#include <string>

#include "lab/sweep_file.h"
#include "world/rules.h"

// A number as the shortest text that reads back to it: a float as a float, a double as a double.
template <typename Number> std::string ShortestText(Number value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Every rule's name, comma separated, for a message.
std::string RuleNames();
// "from LOWEST to HIGHEST UNIT", for a message.
std::string RuleRange(const RuleField& field);
// A value as the rule holds it (a float rule rounds it), as the shortest text that reads back to it.
std::string RuleValueText(const RuleField& field, double value);

// One line per rule, for a person writing a sweep: its name, the game's value, its range and unit, its
// meaning.
void PrintRules(FILE* to);

// The game's rules with the varied ones at the run's values, as the lab's session plays by them from now on.
void UseRunRules(const Sweep& sweep, const SweepRun& run);
