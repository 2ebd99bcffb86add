// sweep_rules.cpp -- the sweep's view of the rules record's field table.
#include "lab/sweep_rules.h"

#include <charconv>

// Until the game's rules stand in one record, a sweep varies seeds and players only: the table is empty
int FindRuleField(const std::string&) {
    return -1;
}
std::string RuleFieldNames() {
    return "none yet";
}
const char* RuleFieldName(int) {
    return "";
}
double RuleFieldLowest(int) {
    return 0.0;
}
double RuleFieldHighest(int) {
    return 0.0;
}
std::string RuleFieldRange(int) {
    return "";
}
double AsRuleValue(int, double value) {
    return static_cast<float>(value);
}
std::string FormatRuleValue(int, double value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, static_cast<float>(value)).ptr);
}
void UseRunRules(const Sweep&, const SweepRun&) {}
