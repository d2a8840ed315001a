#pragma once

#include <QString>

namespace velmora {

class Db;

// The book's own tables beyond the two classic ones. A classic reader never sees
// them; they are made the first time a teacher records something only they can
// hold, so a book that never uses them stays as it was, byte for byte.
//
//   velmora_exam    (key, value)                  exam name, date and book-wide rules
//   velmora_subject (col, full_marks, excellent,  full marks per mark column, and fixed
//                    good, pass, low)             threshold marks when not by share
//   velmora_status  (au_id, col, status)          缺考/免考/缓考/作弊; the classic cell is empty
//   velmora_mark    (au_id, col, tenths)          a mark with a half or tenth; the classic
//                                                 cell holds it rounded to a whole number
//   velmora_analysis (key, value)                 the year-group analyses' weights, margins
//                                                 and thresholds (分析设置)
//   velmora_choice  (au_id, choice)               a student's 选科组合 as kept (物化生)
//   velmora_scheme  (pos, scheme, kind, level,    a school's own 等级赋分 schemes, a row per
//                    share, high, low)            level as the scheme table writes it
//   velmora_file_assigned (au_id, subject,        the 赋分 and 等级 a platform's export gave a
//                    mark, level)                 student, kept to be used when chosen
inline const QString kExamTable = QStringLiteral("velmora_exam");
inline const QString kAnalysisTable = QStringLiteral("velmora_analysis");
inline const QString kSubjectTable = QStringLiteral("velmora_subject");
inline const QString kStatusTable = QStringLiteral("velmora_status");
inline const QString kExactMarkTable = QStringLiteral("velmora_mark");
inline const QString kChoiceTable = QStringLiteral("velmora_choice");
inline const QString kSchemeTable = QStringLiteral("velmora_scheme");
inline const QString kFileAssignedTable = QStringLiteral("velmora_file_assigned");

// Whether the book has the table (false also when the book cannot be read).
bool hasTable(const Db& db, const QString& table);
// Creates the four tables where missing. Call inside the write that needs them.
bool ensureExamTables(Db& db, QString* error);
// Creates velmora_analysis where missing; apart from the others, so that saving the
// analyses' settings never makes a book look as if it had 考试设置.
bool ensureAnalysisTable(Db& db, QString* error);
// Creates velmora_choice and velmora_scheme where missing, inside the write that
// keeps the first 选科 or scheme.
bool ensureChoiceTables(Db& db, QString* error);
// Creates velmora_file_assigned where missing, inside the import that brings the first.
bool ensureFileAssignedTable(Db& db, QString* error);

}  // namespace velmora
