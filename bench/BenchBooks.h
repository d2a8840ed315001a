#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace velmora::bench {

// Students per benchmark book: VELMORA_BENCH_STUDENTS, 30,000 when unset. The
// test suite runs the benchmarks once on a small book by setting it.
int benchStudents();

// A book of benchStudents() students made once per run in a temporary folder:
// all-subjects with nine subjects, or single-subject. Marks, names and classes
// come from a fixed pattern.
QString benchBook(bool allSubjects);
// A second copy of the all-subjects book with the numbers in reverse order and
// other marks: the source of a column import.
QString benchSourceBook();

// A single-subject book of benchStudents() students with names as a year group
// has them (common surnames, one or two given characters), for finding students.
QString searchBook();

// Times opening the book at path as the main window opens it (record set loaded, counted).
void timeOpening(benchmark::State& state, const QString& path);

}  // namespace velmora::bench
