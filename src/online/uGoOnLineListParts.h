#pragma once
// The go-online window's list parts, shared by its two units: the search edit with its clear
// button, the find button, and a list's drawing of "Error" statuses (blue, underlined).

class QLineEdit;
class QToolButton;
class QTreeWidget;
class QWidget;

QLineEdit* SearchEdit(QWidget* parent, const char* name, int x, int y);
QToolButton* FindButton(QWidget* parent, const char* name, int x, int y);
// Draws the status column's "Error" as a link and follows the pointer over the list.
void PrepareList(QTreeWidget* list);
