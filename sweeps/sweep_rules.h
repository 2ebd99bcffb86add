// sweep_rules.h -- the rules a sweep varies, as the rules record's field table (world/rules.h) names, bounds
// and types them and the lab writes them (study/rule_text.h): the record a run plays by. tavrel-lab
// --rules-help lists them for a person writing a sweep (study/rules_file.h).
#pragma once

#include "study/rule_text.h"
#include "sweeps/sweep_file.h"
#include "world/rules.h"

// The game's rules with the varied ones at the run's values.
Rules RunRules(const Sweep& sweep, const SweepRun& run);
