// sweep_rules.cpp -- the sweep's view of the rules record's field table.
#include "sweeps/sweep_rules.h"

#include "study/rule_text.h"

Rules RunRules(const Sweep& sweep, const SweepRun& run) {
    Rules rules = kGameRules;
    for (size_t i = 0; i < sweep.rules.size(); i++) {
        // The sweep's reader took each value with SetRule (ReadVary)
        SetTakenRule(rules, *sweep.rules[i].field, run.values[i]);
    }
    return rules;
}
