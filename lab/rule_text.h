// rule_text.h -- a rule as text, `name=value`, as the page's address and the lab's --rule option give it:
// read against the rules record's field table and its bounds, and written back as the shortest text that
// reads back to the very value the rule holds.
#pragma once

#include <string>

#include "world/rules.h"

// Sets the rule called `name` from `value` in `rules`. False, with `rules` untouched and the reason in
// `error` ("detection=9: from 0 to 4 world units"), for a name the table has not, a value that is not a
// plain number, or one outside the rule's bounds (or not whole, for a count).
bool SetRuleFromText(Rules* rules, const char* name, const char* value, std::string* error);

// The rule's value in `rules`, as the shortest text SetRuleFromText reads back to the same value.
std::string RuleValueText(const Rules& rules, const RuleField& field);

// The values the rule accepts, "from 0 to 4 world units".
std::string RuleBoundsText(const RuleField& field);

// Every rule of `rules` that differs from the game's, as "name=value" items joined by `separator`, in the
// table's order; "" when they are the game's.
std::string ChangedRulesText(const Rules& rules, const char* separator);
