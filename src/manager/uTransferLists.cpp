#include "uTransferLists.h"

#include <QCheckBox>
#include <QRect>
#include <QTabWidget>
#include <QTreeWidget>

TObjectPages NewObjectPages(QWidget* parent, const QRect& geometry, const char* rolesBox, const QString& rolesCaption,
                            const char* usersBox, const QString& usersCaption)
{
    TObjectPages p;
    p.Pages = new QTabWidget(parent);
    p.Pages->setObjectName(QStringLiteral("pcRRU"));
    p.Pages->setGeometry(geometry);
    const char* pages[] = {"tsResponsibilities", "tsRoles", "tsUsers"};
    const char* captions[] = {"Responsibilities", "Roles", "Users"};
    const char* lists[] = {"lvResponsibilities", "lvRoles", "lvUsers"};
    const char* names[] = {"Responsibility Name", "Role Name", "User Name"};
    const char* all[] = {"chkAllResponsibilities", "chkAllRoles", "chkAllUsers"};
    const int w = geometry.width() - 16, h = geometry.height();
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget;
        page->setObjectName(QLatin1String(pages[i]));
        p.Pages->addTab(page, QLatin1String(captions[i]));
        p.Lists[i] = NewCheckListView(page, lists[i], {QLatin1String(names[i])});
        // The pages with a box below the list leave it its line.
        p.Lists[i]->setGeometry(4, 4, w, i == 0 ? h - 40 : h - 66);
        p.All[i] = NewSelectAllBox(p.Lists[i], all[i]);
        if (i == 0)
            continue;
        auto* box = new QCheckBox(i == 1 ? rolesCaption : usersCaption, page);
        box->setObjectName(QLatin1String(i == 1 ? rolesBox : usersBox));
        box->setChecked(true);
        box->setGeometry(4, h - 56, w, 18);
        (i == 1 ? p.RolesBox : p.UsersBox) = box;
    }
    return p;
}
