#pragma once

#include <QString>

namespace velmora {

class RecordSet;

// A text that is a number and nothing else (surrounding blanks allowed), the way a
// typed or stored student number is read: "03010" and " 3010" are 3010, while "",
// "abc" and "30a" are not numbers at all.
bool numberValue(const QString& text, double* value);

// Where the search for a typed student number ended, walking the records in their
// current order from the first.
struct StudentSearch {
    enum class Outcome {
        NotANumber,  // the typed text is not a number: nothing moves
        Empty,       // no records: nothing moves
        Found,       // row is the first record with that number
        NotFound,    // the walk passed the last record
        Stopped,     // row holds a student number that is not a number
    };
    Outcome outcome = Outcome::NotANumber;
    int row = -1;
};

// Empty student numbers are passed over; numbers are equal when their values are.
// A student number that is not a number (转学, A1) ends the walk there, unless
// passOverOddNumbers asks to pass over it like an empty one.
StudentSearch findStudent(const RecordSet& records, const QString& typed, bool passOverOddNumbers = false);

// What the teacher is told when a search found no one: no such number, or the walk
// stopped on a number that is not one (with the setting that passes over it).
QString searchMissText(const RecordSet& records, const StudentSearch& search, const QString& typed);

// The number proposed after a mark was stored: the leading number of the box plus
// one, in plain decimal (03010 gives 3011, a box without a number gives 1).
QString nextStudentNumber(const QString& current);

}  // namespace velmora
