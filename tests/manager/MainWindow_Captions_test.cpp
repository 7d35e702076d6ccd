// The main window at its fixed size: every caption of the command panel and of the work panels
// fits its control in the window's font, nothing reaches past its panel, and no two controls of a
// panel lie on each other, in each state that changes a caption. With QV_WINDOW_SHOTS naming a
// folder, the test also saves a picture of the window in each state there.

#include "WindowTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTreeWidgetItemIterator>

namespace {

QString Describe(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// A caption that does not fit its control, with the widths involved; empty when it fits.
QString LabelMisfit(const QLabel* l)
{
    if (l->text().isEmpty())
        return QString();
    const QFontMetrics fm(l->font());
    const QRect room = l->contentsRect();
    if (l->wordWrap()) {
        const QRect used = fm.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap | l->alignment(),
                                           l->text());
        if (used.width() <= room.width() && used.height() <= room.height())
            return QString();
        return QStringLiteral("%1 needs %2x%3 on its lines, has %4x%5")
            .arg(Describe(l))
            .arg(used.width())
            .arg(used.height())
            .arg(room.width())
            .arg(room.height());
    }
    const int need = fm.horizontalAdvance(l->text());
    if (need <= room.width() && fm.height() <= room.height())
        return QString();
    return QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
        .arg(Describe(l), l->text())
        .arg(need)
        .arg(fm.height())
        .arg(room.width())
        .arg(room.height());
}

QString ButtonMisfit(const QAbstractButton* b)
{
    if (b->text().isEmpty())
        return QString();
    int need = 0;
    if (qobject_cast<const QPushButton*>(b)) {
        // Qt's own reckoning of a push button's width (its size hint without a style's minimum).
        const QStyle* st = b->style();
        need = b->fontMetrics().horizontalAdvance(b->text()) + st->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b)
               + 2 * st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    } else {
        need = b->sizeHint().width(); // the box, the gap and the caption
    }
    if (need <= b->width())
        return QString();
    return QStringLiteral("%1 \"%2\" needs %3, has %4").arg(Describe(b), b->text()).arg(need).arg(b->width());
}

QString ComboMisfit(const QComboBox* c)
{
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    QStringList misfits;
    for (int i = 0; i < c->count(); ++i) {
        const int need = c->fontMetrics().horizontalAdvance(c->itemText(i));
        if (need > field.width())
            misfits << QStringLiteral("%1 item \"%2\" needs %3, has %4")
                           .arg(Describe(c), c->itemText(i))
                           .arg(need)
                           .arg(field.width());
    }
    return misfits.join(QStringLiteral("; "));
}

// A control or panel of the form (Qt's own inner widgets are named "qt_...").
bool IsFormWidget(const QWidget* w)
{
    return !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"));
}

bool IsControl(const QWidget* w)
{
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w)
           || qobject_cast<const QAbstractButton*>(w);
}

} // namespace

class WindowCaptions : public MainWindowTest {
protected:
    // What does not fit in the window's present state.
    QStringList Misfits() const
    {
        QStringList out;
        QWidget* client = Window->centralWidget();
        if (client->size() != QSize(822, 424))
            out << QStringLiteral("client area %1x%2").arg(client->width()).arg(client->height());
        for (QWidget* w : client->findChildren<QWidget*>()) {
            // Inside its parent, which would cut off the rest.
            QWidget* parent = w->parentWidget();
            if (IsFormWidget(w) && parent && !parent->rect().contains(w->geometry()))
                out << QStringLiteral("%1 reaches past %2").arg(Describe(w), Describe(parent));
            QString misfit;
            if (auto* l = qobject_cast<QLabel*>(w))
                misfit = LabelMisfit(l);
            else if (auto* b = qobject_cast<QAbstractButton*>(w))
                misfit = ButtonMisfit(b);
            else if (auto* c = qobject_cast<QComboBox*>(w); c && (c->objectName() == "cbDbtype" || c->objectName() == "cbdbverno"))
                misfit = ComboMisfit(c);
            if (!misfit.isEmpty())
                out << misfit;
        }
        // Controls shown side by side on one panel do not cover each other.
        for (QWidget* panel : client->findChildren<QWidget*>()) {
            if (!IsFormWidget(panel))
                continue;
            QList<QWidget*> controls;
            for (QObject* o : panel->children())
                if (auto* w = qobject_cast<QWidget*>(o); w && IsControl(w) && !w->isHidden())
                    controls << w;
            for (int i = 0; i < controls.size(); ++i)
                for (int j = i + 1; j < controls.size(); ++j)
                    if (controls[i]->geometry().intersects(controls[j]->geometry()))
                        out << QStringLiteral("%1 and %2 overlap on %3")
                                   .arg(Describe(controls[i]), Describe(controls[j]), Describe(panel));
        }
        return out;
    }

    // What of the command panel does not fit, every category open.
    QStringList CommandMisfits() const
    {
        QStringList out;
        QTreeWidget* tree = CategoryTree();
        tree->expandAll();
        QApplication::processEvents();
        const QRect viewport = tree->viewport()->rect();
        const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
        int items = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            ++items;
            const QRect r = tree->visualItemRect(*it);
            const QFont font = (*it)->data(0, Qt::FontRole).isValid() ? (*it)->font(0) : tree->font();
            if (font.pixelSize() != 12)
                out << QStringLiteral("\"%1\" is drawn at %2 pixels").arg((*it)->text(0)).arg(font.pixelSize());
            const int need = QFontMetrics(font).horizontalAdvance((*it)->text(0)) + 2 * margin;
            if (r.isEmpty() || !viewport.contains(r) || need > r.width())
                out << QStringLiteral("\"%1\" needs %2, has %3 at %4 in a view %5 wide")
                           .arg((*it)->text(0))
                           .arg(need)
                           .arg(r.width())
                           .arg(r.x())
                           .arg(viewport.width());
        }
        if (items != 15)
            out << QStringLiteral("%1 items").arg(items);
        return out;
    }

    QTreeWidget* CategoryTree() const { return Window->findChild<QTreeWidget*>(QStringLiteral("CategoryButton")); }

    void Shot(const QString& name) const
    {
        const QString folder = qEnvironmentVariable("QV_WINDOW_SHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QApplication::processEvents();
        EXPECT_TRUE(Window->grab().save(folder + u'/' + name + QStringLiteral(".png"))) << name.toStdString();
    }
};

TEST_F(WindowCaptions, EveryCommandCaptionFitsTheCommandPanel)
{
    const QStringList misfits = CommandMisfits();
    EXPECT_TRUE(misfits.isEmpty()) << misfits.join(QStringLiteral("\n")).toStdString();
    Shot(QStringLiteral("commands"));
}

TEST_F(WindowCaptions, EveryPanelCaptionFitsInEachStateOfThePanels)
{
    // The captions fit at the design's font: no control draws smaller to make room.
    for (QWidget* w : Window->findChildren<QWidget*>())
        if (IsFormWidget(w) && IsControl(w)) {
            EXPECT_EQ(w->font().pixelSize(), 12) << Describe(w).toStdString();
        }
    // Each step sets the captions of one state; the check runs after every step.
    struct Step {
        const char* Name;
        std::function<void()> Do;
    };
    const Step steps[] = {
        {"createapp", [] {}},
        {"createapp-mssql-2008",
         [this] {
             Choose("cbDbtype", "MS SQL");
             Choose("cbdbverno", "2008");
             Find<QCheckBox>("chkUnicode")->show();
             Label("lblUCodeWarning")->show();
         }},
        {"createapp-mssql-2012", [this] { Choose("cbdbverno", "2012"); }},
        {"createapp-mssql-above", [this] { Choose("cbdbverno", "Above 2012"); }},
        {"createapp-status", [this] { Label("lblStatus")->setText("Importing default structures. Please wait..."); }},
        {"createapp-oracle-hint",
         [this] {
             Choose("cbDbtype", "Oracle");
             Panel("PnlHyperLink")->show();
         }},
        {"removeapp", [this] { Command("Remove Application"); }},
        {"modifyapp", [this] { Command("Change App. Password"); }},
        {"createcon", [this] { Command("Connect to restored DB(MS SQL)"); }},
        {"modifyapp-again", [this] { Command("Change App. Password"); }},
        {"applogin-upgrade",
         [this] {
             // The application panels, as the application commands show them.
             Window->ShowAppLoginPanel();
             Window->ShowUpgradePanel();
         }},
        {"applogin-online",
         [this] {
             Panel("pnlUpgradeapp")->hide();
             Panel("pnlOnLineConversion")->show();
         }},
    };
    for (const Step& step : steps) {
        step.Do();
        QApplication::processEvents();
        const QStringList misfits = Misfits();
        EXPECT_TRUE(misfits.isEmpty()) << step.Name << ":\n" << misfits.join(QStringLiteral("\n")).toStdString();
        Shot(QLatin1String(step.Name));
    }
    // The restored-database caption widened its button beyond the design's 100 pixels only as far
    // as the caption needs; the password caption keeps the design's 60.
    Command("Connect to restored DB(MS SQL)");
    EXPECT_GE(Button("btnMappApply")->width(), 100);
    EXPECT_LE(Button("btnMappApply")->width(), 160);
    EXPECT_GT(Button("btnMappcancel")->x(), Button("btnMappApply")->geometry().right());
    Command("Change App. Password");
    EXPECT_EQ(Button("btnMappApply")->width(), 60);
    EXPECT_EQ(Button("btnMappcancel")->x(), 250);
}
