#pragma once

class QCoreApplication;

namespace velmora {

// Qt's own texts (standard buttons, file dialogs, context menus) in Chinese, as
// the rest of the interface is, whatever the machine's language. Returns false
// when Qt's Chinese translations are not installed; the texts then stay English.
bool installQtTranslations(QCoreApplication& app);

}  // namespace velmora
