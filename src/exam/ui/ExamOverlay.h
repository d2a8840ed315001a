#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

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

    // In a book without 考试设置, the first mark above 100 or with a fraction typed into a
    // column asks this once (per book and column) for the settings to save before it is
    // written; none leaves the book as it is and the mark goes in the classic way.
    using SettingsQuestion = std::function<std::optional<ExamSettings>(const ExamSettings& current,
                                                                       const QString& column, double mark)>;
    void setSettingsQuestion(SettingsQuestion question) { question_ = std::move(question); }

signals:
    // A typed text the book does not take, as a sentence naming the cell.
    void refused(const QString& message);
    // After every reading of the book: whether typed marks are checked against 考试设置.
    void checking(bool checksMarks);

private:
    void computeLetters();
    // False when the settings the teacher gave could not be saved (already said).
    bool askForSettings(int field, const QString& text);

    RecordSet& records_;
    ExamBook book_;
    QHash<CellKey, QChar> letters_;
    SettingsQuestion question_;
    QSet<QString> asked_;  // book path and column
};

// The exam book of the window's open book (its overlay's), or nullptr.
const ExamBook* openExamBook(const QObject& window);

}  // namespace velmora
