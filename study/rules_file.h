// rules_file.h -- a rules file: the rules a what-if game plays by (tavrel-lab --rules FILE), and every rule
// of the game written as one (tavrel-lab --rules-help).
//
// The format. One rule per line, `name = value`, spaces around the '=' as you like; '#' starts a comment,
// on a line of its own or after a value; blank lines are ignored. The name is a field of the rules' table
// (world/rules.h), the value a plain decimal within the field's bounds, a whole number for a count. Each
// rule at most once; a rule the file does not name keeps the game's value. A row of the machine that has a
// switch (behaviour/mosquito_rows.h) is named row.NAME, valued on or off; a row not named stays on. For
// example:
//
//   # mosquitoes that see the agent from twice as far
//   detection = 0.8
//   biteTime = 12    # and bite a little later
//   row.flee-arrives = off    # and never stop fleeing
//
// The file is read as a recording is (study/text_lines.h): a regular file only, a line at a time, lines of at
// most kMaxTextLine characters and at most kMostRulesFileLines of them (study/limits.h).
#pragma once

#include <cstdio>
#include <string>

#include "world/rules.h"

// Reads the rules file at `path` over the game's rules into `rules`. False, with `rules` untouched and
// "PATH:LINE: reason" in `error`, for a name the table has not, a value that is no plain number or out of
// the rule's bounds, a rule named twice, a line that is no `name = value`, or a file that is not a regular
// file or cannot be read. The file read is said in *identity, when given: the run it configures writes no
// output over it (study/lab_files.h).
struct FileIdentity;
bool ReadRulesFile(const char* path, Rules* rules, std::string* error, FileIdentity* identity = nullptr);
// The same, from text in memory, named `name` in the reasons.
bool ParseRulesText(const std::string& text, const char* name, Rules* rules, std::string* error);

// Every rule and switch of `rules` as a rules file that reads back to the same values: each rule with its
// meaning, unit and bounds in a comment from the table, then `name = value`; each switch with its row's
// ends and condition, what it does off, and `row.NAME = on|off`.
void WriteRulesFile(FILE* file, const Rules& rules);
