#pragma once

#include <QString>

namespace velmora {

class Db;

// The per-question tables of a book (小题分), beside the classic ones:
//
//   velmora_item       (col, seq, label, full_marks, kind, answer, partial, points, level)
//                      one row per question of a subject column, in paper order;
//                      kind is score, single or multiple (choice questions carry
//                      their key in answer, letters A-D in order); partial is the
//                      share of the full marks a multiple choice gives for a correct
//                      but incomplete answer; points are the knowledge points joined
//                      by 、 and level the ability level (识记/理解/应用/综合)
//   velmora_item_score (au_id, col, label, score, response)
//                      a student's score on a question; response holds the letters
//                      a choice question was answered with ('' for none), null when
//                      only the score is known
//
// Made by the first write of questions; a book without them opens as before.
inline const QString kItemTable = QStringLiteral("velmora_item");
inline const QString kItemScoreTable = QStringLiteral("velmora_item_score");

// Creates both tables where missing. Call inside the write that needs them.
bool ensureItemTables(Db& db, QString* error);

}  // namespace velmora
