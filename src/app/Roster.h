#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace velmora {

class RecordSet;

// Clipboard text with every line end (CR LF, LF or CR) written as CR LF, the way
// a spreadsheet on Windows hands it over; copies from LibreOffice or WPS then read
// alike.
QString normalizeLineEnds(const QString& text);

// What the numbering page of the roster wizard asks for.
struct RosterNumbers {
    int32_t rosterStartNumber = 0;
    int32_t rosterCount = 0;
    QString rosterClassName;
    int32_t rosterStep = 0;
};

enum class NumbersRead { Ok, Incomplete, Invalid };

// Reads the numbering page's boxes: start number, count, class name and step.
// Incomplete when a box is empty; Invalid (with a sentence for the teacher in
// *problem) when a number box is not a whole 32-bit number, a generated student
// number would not fit, or the class name is longer than classSize characters.
NumbersRead readRosterNumbers(const QString& start, const QString& count, const QString& className,
                              const QString& step, int classSize, RosterNumbers* out,
                              QString* problem);

// The writers below work on the open book's record set in one transaction; when
// one stops on a failure, the students written before it stay in the book.

// Appends rosterCount formal students numbered rosterStartNumber, then in steps of
// rosterStep, all in class rosterClassName; then the first record becomes current.
bool fillNumbersAndClass(RecordSet& records, const RosterNumbers& numbers,
                         QString* error = nullptr);

// Writes one name per clipboard line into 姓名 of consecutive students, starting
// with the current one. Only lines ended by a line end count; names beyond the
// last student are dropped. Fails when there is no current student or the book
// refuses a name; the student it stopped at is then current.
bool pasteNames(RecordSet& records, const QString& text, QString* error = nullptr);

// Appends one student per clipboard line of three tab-separated columns: number,
// class, name. The number is the one its column starts with, in plain decimal.
struct RosterPaste {
    int appended = 0;
    // A line without a tab, with an odd number of tabs, or with a value the book
    // refused: the paste ended there.
    bool stopped = false;
    // The whole text held fewer than two tabs (nothing like three columns).
    bool tooFewTabs = false;
    QString error;
};
RosterPaste pasteRoster(RecordSet& records, const QString& text);

// The wizard's three-column paste as a teacher's usual block comes: when the
// first line names the columns (学号 or 考号, 班级, 姓名, in any order, other
// columns left alone) it is skipped and the columns are taken by their names, a
// line that cannot be taken is passed over and every good one added; any other
// block goes by pasteRoster's rules. Either way summary says what was taken and
// what was not (empty when a plain block went in whole).
struct RosterBlockPaste {
    bool byHeader = false;
    RosterPaste classic;  // how pasteRoster went, without a header row
    int appended = 0;
    QStringList notTaken;  // one sentence per line left out
    QString summary;
};
RosterBlockPaste pasteRosterBlock(RecordSet& records, const QString& text);

// A roster block is a class or a year group; a paste of more lines than
// kMaxRosterPasteLines (a whole district copied by mistake, which would hold the
// window for minutes) is refused at once. The refusal, or empty when it fits.
inline constexpr int kMaxRosterPasteLines = 10000;
QString rosterPasteTooLong(const QString& text);

// Appends the number, class, name and formal flag of every student of another
// book, in its table order; then the first record becomes current.
struct RosterImport {
    int appended = 0;
    bool sourceEmpty = false;
    // Empty when everything was imported; otherwise a sentence for the teacher.
    QString problem;
};
RosterImport importRoster(RecordSet& records, const QString& sourcePath);

}  // namespace velmora
