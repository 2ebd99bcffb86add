// sweep_rules.cpp -- the sweep's view of the rules record's field table.
#include "lab/sweep_rules.h"

#include "lab/session.h"

std::string RuleNames() {
    std::string names;
    for (const RuleField& field : kRuleFields) {
        names += (names.empty() ? "" : ", ") + std::string(field.name);
    }
    return names;
}

std::string RuleRange(const RuleField& field) {
    return "from " + ShortestText(field.lowest) + " to " + ShortestText(field.highest) + " " + field.unit;
}

std::string RuleValueText(const RuleField& field, double value) {
    switch (field.type) {
    case RULE_FLOAT:
        return ShortestText(static_cast<float>(value));
    case RULE_DOUBLE:
        return ShortestText(value);
    case RULE_INT:
        return ShortestText(static_cast<int64_t>(value));
    }
    return "";
}

void PrintRules(FILE* to) {
    std::fprintf(to, "%-18s %-10s %s\n", "rule", "game's", "range, and meaning");
    for (const RuleField& field : kRuleFields) {
        std::fprintf(to, "%-18s %-10s %s: %s\n", field.name,
                     RuleValueText(field, RuleValue(kGameRules, field)).c_str(), RuleRange(field).c_str(),
                     field.meaning);
    }
}

void UseRunRules(const Sweep& sweep, const SweepRun& run) {
    static Rules runRules;
    runRules = kGameRules;
    for (size_t i = 0; i < sweep.rules.size(); i++) {
        SetRule(runRules, *sweep.rules[i].field, run.values[i]);
    }
    lab.rules = &runRules;
}
