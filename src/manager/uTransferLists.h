#pragma once
// What the export form and the import wizard of responsibilities, roles and users share beside
// the transfer controls: the page control of their three lists.

#include "CheckListControls.h"

class QRect;
class QTabWidget;

// The page control "Responsibilities", "Roles", "Users" of both forms (objectName pcRRU), each
// page a list view with its select-all box, and on the pages "Roles" and "Users" one further
// check box (associated) at the bottom, checked.
struct TObjectPages {
    QTabWidget* Pages = nullptr;
    QTreeWidget* Lists[3] = {nullptr, nullptr, nullptr};
    QCheckBox* All[3] = {nullptr, nullptr, nullptr};
    QCheckBox* RolesBox = nullptr;
    QCheckBox* UsersBox = nullptr;
};
TObjectPages NewObjectPages(QWidget* parent, const QRect& geometry, const char* rolesBox, const QString& rolesCaption,
                            const char* usersBox, const QString& usersCaption);
