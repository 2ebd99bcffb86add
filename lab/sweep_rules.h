// sweep_rules.h -- the rules a sweep varies, as the rules record's field table (world/rules.h) names, bounds
// and types them and the lab writes them (lab/rule_text.h): the record a run plays by, and the list of them
// for a person writing a sweep.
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

// One line per rule, for a person writing a sweep: its name, the game's value, its range and unit, its
// meaning.
void PrintRules(FILE* to);

// The game's rules with the varied ones at the run's values.
Rules RunRules(const Sweep& sweep, const SweepRun& run);
