#pragma once
// The platform's vocabulary of tasks: the designer's default task lists, the run-time and full task
// lists of each kind of form, the Ctrl shortcut letters, the action event names, and the Tasks popup
// menu of a form built from its definition. The popup is made through TTaskMenu, which a form
// implements with its own menu class (QMenu and QAction in the windows).

#include "XmlDoc.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class TQvProvider;
class TStringList;
class TXDS;

class TTaskMenuItem;
using TOnRunTaskIview = std::function<void(TTaskMenuItem* item)>;
using TOnRunTaskTStruct = std::function<void(TTaskMenuItem* item)>;
using TGetBtn = std::function<int(const QString& BtnName)>;

// One item of a Tasks popup.
class TTaskMenuItem {
public:
    virtual ~TTaskMenuItem() = default;
    virtual QString Name() const = 0;
    virtual QString Caption() const = 0;
    virtual void SetCaption(const QString& v) = 0;
    virtual QString Hint() const = 0;
    virtual void SetHint(const QString& v) = 0;
    virtual int Tag() const = 0;
    virtual void SetTag(int v) = 0;
    virtual int ImageIndex() const = 0;
    virtual void SetImageIndex(int v) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool v) = 0;
    // Ctrl + letter; a null letter removes the shortcut.
    virtual void SetCtrlShortcut(QChar letter) = 0;
    virtual void SetOnClick(std::function<void(TTaskMenuItem*)> handler) = 0;
};

// A popup menu: items are made first and shown once added.
class TTaskMenu {
public:
    virtual ~TTaskMenu() = default;
    // The added items.
    virtual int Count() const = 0;
    virtual TTaskMenuItem* Items(int index) const = 0;
    // A new item owned by the menu, not yet shown (a made item that is never added stays hidden).
    virtual TTaskMenuItem* NewItem(const QString& name) = 0;
    virtual void Add(TTaskMenuItem* item) = 0;
    // The menu's image list, opaque here.
    virtual void SetImages(void* images) = 0;
};

// The caption of an action, attached to a task-list entry.
struct TStrListRec {
    QString actCaption;
};

// One task of a form's Tasks menu.
struct TTaskRec {
    QString Name;
    char16_t Shortcut = 0;
    QString Caption;
    TTaskMenuItem* Comp = nullptr;
    std::function<void()> OnExecute;
    QString CompName;
    QString ScutComb;
};
using TTaskRecList = std::vector<std::unique_ptr<TTaskRec>>;

class TTasks {
public:
    explicit TTasks(TQvProvider* QvPro);
    ~TTasks();
    TTasks(const TTasks&) = delete;
    TTasks& operator=(const TTasks&) = delete;

    void DefualtIviewTasks(TStringList& tasks) const;
    void DefaultTStructTasks(TStringList& tasks) const;
    void DefaultTStructBtnTasks(TStringList& tasks) const;
    void RunTimeTasks(TStringList& tasks, const QString& stype) const;
    void QuveraTaskList(TStringList& slist, const QString& stype) const;
    QString shortcutkey(const QString& task) const;
    QString TStructShortCutKey(const QString& task) const;
    void FillActionEvents(QComboBox* cbEvent, const QString& StructType) const;
    // The event names FillActionEvents adds after its empty first item; false for an unknown type.
    static bool ActionEvents(const QString& StructType, QStringList& items);
    void tasksPopup(TTaskMenu& tasks, const IXMLDocument& xml, const QString& wType, const QString& associate,
                    void* taskimages, TStringList* acsList, TTaskRecList* actlist);
    void GetParentTag(TTaskMenu& tasks, const IXMLDocument& xml, const QString& wType);
    void saveroworder(const TXMLNode& orgnode) const;

    TQvProvider* qvp = nullptr; // not owned
    TOnRunTaskIview TaskIview;
    TOnRunTaskTStruct TaskTStruct;
    std::function<void()> fontMes, popupDraw; // held for the form
    bool bfillgrid = false;
    TXDS* fontCDS = nullptr; // not owned
    TGetBtn GetBtn;

private:
    QString Translated(const QString& name) const;
    int ParentTag(const QString& task, const TStringList& buttons, const TXMLNode& ptasks) const;
    // The toolbar's button list (element name = task) and, appended to excluded, its names.
    void ButtonList(const TXMLNode& root, const QString& wType, TStringList& buttons, QString* excluded) const;
};
