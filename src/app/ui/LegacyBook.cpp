/*
 * Turns a Jet-format book into one that can be opened, with the teacher's consent. The file is
 * read and its grade table checked before the question is asked, so No or a failed check ends the
 * function before convertJetFile runs. Only a finished conversion returns true, and the caller may
 * then open the same path.
 */
#include "app/ui/LegacyBook.h"

#include <QDir>
#include <QFileInfo>

#include "gradebook/Schema.h"
#include "legacy/JetBook.h"
#include "shell/AppState.h"
#include "shell/ui/UserDialogs.h"

namespace velmora {

bool convertBeforeOpening(QWidget* parent, UserDialogs& dialogs, const QString& path) {
    const QString shown = QDir::toNativeSeparators(path);
    // Returns false in every case, so a failed check can show its message and leave the function
    // in one statement.
    auto refuse = [&](const QString& why) {
        dialogs.message(parent,
                        QStringLiteral("无法打开成绩册：%1\n%2\n文件没有被改动。").arg(shown, why),
                        kAppTitle);
        return false;
    };
    QString why;
    // Read in full before asking: a book that cannot be converted is said so at once.
    auto read = readJetDatabase(path, &why);
    if (!read) return refuse(QStringLiteral("这是旧格式（Jet）的文件，但无法读取：%1").arg(why));
    if (!checkGradeTable(*read, &why))
        return refuse(QStringLiteral("这是旧格式（Jet）的数据库文件。%1").arg(why));

    const QString kept = QFileInfo(keptOriginalPath(path)).fileName();
    const QString question = QStringLiteral(
                                 "“%1”是旧格式（Jet）的成绩册。\n\n"
                                 "要打开它，Velmora 先把它转换为新格式，转换后的成绩册仍叫“%2”。"
                                 "原文件不会删除，它将改名为“%3”，保存在同一文件夹中。\n\n"
                                 "现在转换并打开吗？")
                                 .arg(shown, QFileInfo(path).fileName(), kept);
    if (dialogs.message(parent, question, QStringLiteral("旧格式成绩册"), Buttons::YesNo) !=
        Answer::Yes)
        return false;
    JetConversion done;
    // The database read above is moved in here, so read must not be used after this call.
    if (!convertJetFile(path, &done, &why, std::move(read))) {
        dialogs.message(
            parent,
            QStringLiteral("无法转换旧格式成绩册：%1\n%2\n原文件没有被改动。").arg(shown, why),
            kAppTitle);
        return false;
    }
    return true;
}

}  // namespace velmora
