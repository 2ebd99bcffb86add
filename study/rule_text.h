// rule_text.h -- a rule as text, `name=value`, as the page's address and the lab's --rule option give it:
// read against the rules record's field table and its bounds, and written back as the shortest text that
// reads back to the very value the rule holds.
#pragma once

#include <string>
#include <string_view>

#include "behaviour/mosquito_rows.h"
#include "world/rules.h"

// The settings a companion names in text: every rule of the record (kRuleFields, in its order), then every
// switch of the machine's rows (kRowSwitches, row.NAME, valued "on" or "off"). Each function below takes a
// setting of either kind wherever it takes a field.
inline constexpr size_t kNamedRuleCount = kRuleCount + static_cast<size_t>(kRowSwitchCount);
const RuleField& NamedRuleAt(size_t index);  // 0 to kNamedRuleCount - 1
size_t NamedRuleIndex(const RuleField& setting);
// The rule or switch of that name, or null.
const RuleField* FindNamedRule(const char* name);

// Sets the rule called `name` from `value` in `rules` (a switch from "on" or "off"). False, with `rules`
// untouched and the reason in `error` ("detection=9: from 0 to 4 world units", the text quoted as VisibleText
// shows it), for a name the table has not, a value that is not a plain number (or has a leading zero: "007"),
// or one outside the rule's bounds (or not whole, for a count). A value too small for the rule's type reads
// as the nearest it holds, 0 when that is zero (never -0).
bool SetRuleFromText(Rules* rules, const char* name, const char* value, std::string* error);

// The rule's value in `rules`, as the shortest text SetRuleFromText reads back to the same value.
std::string RuleValueText(const Rules& rules, const RuleField& field);

// The values the rule accepts, "from 0 to 4 world units"; with what kind of number, "a number from 0 to 4
// world units", "a whole number from 0 to 10000 mosquitoes".
std::string RuleBoundsText(const RuleField& field);
std::string RuleRangeText(const RuleField& field);

// The rule called `name`, with `value` read as SetRuleFromText reads it into *number (exactly the value the
// rule would hold); null, with the same reasons in `error`, for what SetRuleFromText refuses.
const RuleField* ReadRuleText(const char* name, const char* value, double* number, std::string* error);

// The shortest decimal that reads back as the very double, a whole number in full ("20", not "2e+01"); any
// figure the lab writes for a program to read is written so.
std::string ShortestText(double value);
std::string ShortestText(float value);  // As a float reads it back

// Whether the rule holds another value in `a` than in `b`, to the bit (0 and -0 differ: a what-if game must
// replay as it played).
bool RuleDiffers(const Rules& a, const Rules& b, const RuleField& field);

// `text` as a message quotes it, with what would not show made visible: a carriage return as \r, a tab as
// \t, other control characters as \xHH, a UTF-8 byte-order mark as <U+FEFF>.
std::string VisibleText(std::string_view text);

// Sets a rule to a value it was seen to accept (a bound, a value a reader checked with SetRule, the value a
// rule holds): RuleAccepts takes every such value again. One refused all the same is the lab's own fault,
// said on stderr before the program stops, never played as the game's value.
void SetTakenRule(Rules& rules, const RuleField& field, double value);

// Every rule and switch of `rules` that differs from the game's, as "name=value" items joined by
// `separator`, in the settings' order; "" when they are the game's.
std::string ChangedRulesText(const Rules& rules, const char* separator);

// The rows `rules` switch off as a JSON array of their names, in row order: ["attack-bites"], or [].
std::string RowsOffJson(const Rules& rules);
