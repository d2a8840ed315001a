#pragma once

#include <QString>
#include <QStringList>
#include <limits>
#include <unordered_map>

namespace velmora {

class RecordSet;

// One column of another book, read once, with what a walk of that book in table
// order would find for any student number: the first record holding it, or the
// record whose number is not a number and stops the walk before it.
class ImportSource {
public:
    // source is the other book in table order; column is the picked column.
    ImportSource(const RecordSet& source, const QString& column);

    struct Lookup {
        enum class Outcome { Match, NoMatch, Failure };
        Outcome outcome = Outcome::NoMatch;
        QString value;  // the source value as text on a match (empty for an empty cell)
    };
    // key is the target's student number with surrounding blanks removed. Empty
    // source numbers never match; numbers are compared by value when both sides
    // are numbers.
    Lookup find(const QString& key) const;

    bool hasColumn() const { return column_ >= 0; }

private:
    static constexpr int kNever = std::numeric_limits<int>::max();
    std::unordered_map<double, int> firstRow_;
    QStringList values_;
    int firstBadRow_ = kNever;
    int column_ = -1;
};

struct ImportResult {
    int stored = 0;          // target students given a value
    bool completed = false;  // false when a failure ended the import
    int stoppedAt = -1;      // the target row it ended at
    QString error;
};

// Copies the source's column into the target column of every matching target
// student, in the target's current order, in one transaction. A failure (a
// source number that is not a number, a value the target column refuses) ends
// it at that student, who becomes current; the students done before stay done.
// Otherwise the first student becomes current.
ImportResult importColumn(RecordSet& target, const QString& targetColumn,
                          const ImportSource& source);

}  // namespace velmora
