// sweep_rules.cpp -- the sweep's view of the rules record's field table.
#include "lab/sweep_rules.h"

#include "lab/rule_text.h"

// Prints the rules' field table as aligned columns, and builds a run's rules by laying its varied
// values over a copy of the game's.
void PrintRules(FILE* to) {
    std::fprintf(to, "%-18s %-10s %s\n", "rule", "game's", "range, and meaning");
    for (const RuleField& field : kRuleFields) {
        std::fprintf(to, "%-18s %-10s %s: %s\n", field.name, RuleValueText(kGameRules, field).c_str(),
                     RuleBoundsText(field).c_str(), field.meaning);
    }
}

Rules RunRules(const Sweep& sweep, const SweepRun& run) {
    Rules rules = kGameRules;
    for (size_t i = 0; i < sweep.rules.size(); i++) {
        // Values pair with rules by position: values[i] is the value for sweep.rules[i].
        SetRule(rules, *sweep.rules[i].field, run.values[i]);
    }
    return rules;
}
