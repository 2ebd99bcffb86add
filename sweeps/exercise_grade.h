// exercise_grade.h -- an exercise graded: each check's seeds played with the answer in the sweeps' child pool
// (the world is one global record, and a fresh process is the world a lone run starts from), the conditions
// judged over each run, and the recordings of failing seeds kept beside the answer.
#pragma once

#include <cstdio>

#include "study/exercise.h"

// Grades the answer: every check's seeds, a line each on `out` ("check 'NAME', seed 3: pass", "hidden seed
// 2: fail: ..."), and for a failing seed its recording written new into `failures` (the answer's directory
// when null) with the frame to look at. Returns 0 when every check passes, 1 when one fails, 4 when a run
// could not be played or a recording written.
int GradeExercise(const Exercise& exercise, const ExerciseAnswer& answer, const char* failures, FILE* out);

// tavrel-lab --exercise TASK --answer FILE: both files read whole first (a bad one is "FILE:LINE: reason" on
// stderr, status 4, nothing run), then graded onto stdout.
int GradeExerciseFiles(const char* task, const char* answer, const char* failures);
