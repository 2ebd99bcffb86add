// exercise_fuzz.cpp -- libFuzzer target for task and answer files: the input up to a line "---" is read as
// a task, the rest as an answer to it. Every refusal names its file (and its line, but for what the whole
// file lacks); a task that reads gives every check its rules and every condition its value for any answer
// that reads, and a task read again from its own text reads the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "study/exercise.h"

namespace {

void Require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t split = text.find("\n---\n");
    std::string task = text.substr(0, split);
    std::string answerText = split == std::string::npos ? "" : text.substr(split + 5);
    Exercise exercise;
    std::string error;
    if (!ParseExercise(task, "fuzz.task", &exercise, &error)) {
        Require(error.rfind("fuzz.task:", 0) == 0);
        return 0;
    }
    Exercise again;
    Require(ParseExercise(task, "fuzz.task", &again, &error) &&
            again.checks.size() == exercise.checks.size());
    ExerciseAnswer answer;
    if (!ParseExerciseAnswer(answerText, "fuzz.answer", exercise, &answer, &error)) {
        Require(error.rfind("fuzz.answer:", 0) == 0);
        return 0;
    }
    Require(answer.predicted.size() == exercise.predictions.size());
    for (const ExerciseCheck& check : exercise.checks) {
        Require(check.frames > 0 && !check.conditions.empty() &&
                check.seeds.size() + check.hidden.size() > 0);
        Rules rules = CheckRules(check, exercise, answer);
        (void)rules;
        for (const ExerciseCondition& condition : check.conditions) {
            ExerciseValue value = ResolveValue(condition.value, exercise, answer);
            Require(value.answer.empty() || value.isWord == condition.value.isWord);
        }
    }
    return 0;
}
