// The library browser window's model: the session's library scope with the
// properties the window's QML reads. Loading, regrouping and the sources'
// changes are the scope's (session/scope); the window only shows what it
// publishes and sends the user's choices.
#pragma once

#include <memory>

#include <QString>
#include <QtQml/qqmlregistration.h>

#include "session/scope/libraryscope.h"

namespace pq::ui::browser {

using LibraryBrowserEnvironment = session::LibraryScopeEnvironment;

class LibraryBrowserModel final : public session::LibraryScope {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(QString selectedNodeID READ selectedNodeIDText WRITE setSelectedNodeIDText NOTIFY selectedNodeIDChanged FINAL)
    Q_PROPERTY(bool isLoadingAlbums READ isLoadingAlbums NOTIFY isLoadingAlbumsChanged FINAL)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged FINAL)
    Q_PROPERTY(bool hasAnySource READ hasAnySource NOTIFY hasAnySourceChanged FINAL)
    Q_PROPERTY(QString selectedScopeTitle READ scopeTitle NOTIFY selectedScopeChanged FINAL)

public:
    // Loads nothing and asks for nothing. The catalog is the one the
    // environment's session was made over.
    static std::shared_ptr<LibraryBrowserModel> make(std::shared_ptr<sources::PhotoSourceCatalog> catalog,
                                                     Environment environment)
    {
        return makeAs<LibraryBrowserModel>(std::move(catalog), std::move(environment));
    }

    using LibraryScope::LibraryScope;

    // ---- QML forms.
    QString selectedNodeIDText() const { return selectedNodeID().value_or(QString()); }
    // A choice of the user's.
    void setSelectedNodeIDText(const QString& id) { chooseNodeID(id); }
    QString errorMessageText() const { return errorMessage().value_or(QString()); }
};

} // namespace pq::ui::browser
