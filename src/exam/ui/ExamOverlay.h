#pragma once

#include <QHash>
#include <QObject>

#include "exam/ExamBook.h"
#include "gradebook/RecordSet.h"

namespace velmora {

// The open book's statuses, exact marks and grade letters laid over its grid and
// bound boxes: each status word in its own colour, 84.5 where the classic cell
// holds 84, and the letter of a mark as its tool tip. It reads the book again
// whenever the record set does.
class ExamOverlay : public QObject, public CellOverlay {
    Q_OBJECT
public:
    explicit ExamOverlay(RecordSet& records, QObject* parent = nullptr);
    ~ExamOverlay() override;

    const ExamBook& book() const { return book_; }
    void reload();

    QVariant data(int row, int field, int role) const override;
    std::optional<bool> write(int row, int field, const QString& text) override;
    QString refusal(int row, int field, const QString& text) const override;

signals:
    // A typed text the book does not take, as a sentence naming the cell.
    void refused(const QString& message);

private:
    void computeLetters();

    RecordSet& records_;
    ExamBook book_;
    QHash<CellKey, QChar> letters_;
};

// The exam book of the window's open book (its overlay's), or nullptr.
const ExamBook* openExamBook(const QObject& window);

}  // namespace velmora
