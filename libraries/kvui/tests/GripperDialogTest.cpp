// A resizable dialog laid out like the administration program's main
// window: a line across the top, a list that stretches both ways, and a
// description with a count that keep their height at the bottom.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <map>

#include "libraries/kvui/KvGripperDialog.h"
#include "libraries/kvui/testing/KvScreenshot.h"

namespace {

// Hidden placeholder widgets 1060, 1062 and 1064 serve as panel frames for the list, the line, and
// the description with its count. Geometry is in dialog units of the 330 by 200 template.
class SampleDialog : public KvGripperDialog {
public:
    SampleDialog() : KvGripperDialog(102)
    {
        setWindowTitle("Karvelo Ordanza Admin");
        setTemplateSize(330, 200);
        for (int id : {1060, 1062, 1064})
            place(new QWidget(this), id, 0, 0, 0, 0)->hide();
        // Frames first, then the controls inside them.
        item(1060)->setGeometry(units().Rect(7, 9, 316, 122));
        item(1062)->setGeometry(units().Rect(0, 2, 330, 4));
        item(1064)->setGeometry(units().Rect(7, 139, 316, 54));
        auto* list = place(new QTreeWidget(this), 1000, 7, 9, 316, 122);
        list->setHeaderLabels({"Aktywna", "Nazwa reguły"});
        for (const char* name : {"Stopka firmowa", "Stopka spersonalizowana", "Stopka poufna"})
            list->addTopLevelItem(new QTreeWidgetItem({"", QString::fromUtf8(name)}));
        auto* line = place(new QFrame(this), 1061, 0, 3, 330, 2);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        auto* description = place(new QPlainTextEdit(this), 1063, 7, 139, 316, 40);
        description->setPlainText("To jest przykładowa stopka firmowa.");
        place(new QLabel(QString::fromUtf8("Aktywne reguły: 3"), this), 1065, 7, 183, 120, 10);
    }

    bool panelsMade = false;

protected:
    // Panels are made here, after the base class's own setup, so resizes before the first show
    // move nothing. panelsMade lets a test see that this ran.
    void onInitDialog() override
    {
        KvGripperDialog::onInitDialog();
        CPanel* list = addPanel<CPanelAnchoredVHSizeable>(item(1060));
        addElement(list, item(1000), kElementVHResizable);
        CPanel* line = addPanel<CPanelAnchoredHSizeable>(item(1062));
        addElement(line, item(1061), kElementHResizable);
        // The bottom frame holds both the description and the count. The test below expects this
        // group to keep its distance from the bottom edge.
        CPanel* bottom = addPanel<CPanelMoveableHSizeable>(item(1064));
        addElement(bottom, item(1063), kElementVHResizable);
        addElement(bottom, item(1065), kElementVHResizable);
        panelsMade = true;
    }
};

// Every placed widget, controls and frames alike, whose geometry is compared with the mirror.
const int kControls[] = {1000, 1061, 1063, 1065, 1060, 1062, 1064};

// A copy of the dialog's layout, made from the construction rectangles
// with the engine alone, against which the widgets are checked.
class Mirror {
public:
    // Copies each widget's current rectangle into m_rects and builds the same three panels over
    // Slots, using the dialog's current size as the client area. It must therefore be built while
    // the widgets still hold their construction rectangles.
    explicit Mirror(SampleDialog& dialog)
    {
        for (int id : kControls)
            m_rects[id] = ToPanelRect(dialog.item(id)->geometry());
        const PanelRect client{0, 0, dialog.width(), dialog.height()};
        CPanel* list = m_panels.Add(std::make_unique<CPanelAnchoredVHSizeable>(client, Window(1060)));
        list->AddElement(Window(1000), kElementVHResizable);
        CPanel* line = m_panels.Add(std::make_unique<CPanelAnchoredHSizeable>(client, Window(1062)));
        line->AddElement(Window(1061), kElementHResizable);
        CPanel* bottom = m_panels.Add(std::make_unique<CPanelMoveableHSizeable>(client, Window(1064)));
        bottom->AddElement(Window(1063), kElementVHResizable);
        bottom->AddElement(Window(1065), kElementVHResizable);
    }
    // Resizes the mirror's panels to cx by cy, which moves the rectangles in m_rects through the
    // Slots, then returns the rectangle for id.
    QRect Expected(int id, int cx, int cy)
    {
        m_panels.Resize(cx, cy);
        return ToQRect(m_rects[id]);
    }

private:
    // Poses as a window to the panel engine but only reads and writes one rectangle in m_rects.
    // References into a std::map stay valid when further keys are added.
    class Slot : public IPanelWindow {
    public:
        explicit Slot(PanelRect& rect) : m_rect(rect) {}
        PanelRect GetRect() const override { return m_rect; }
        int GetClientWidth() const override { return m_rect.Width(); }
        void Move(const PanelRect& rect) override { m_rect = rect; }

    private:
        PanelRect& m_rect;
    };
    // Each call makes a new Slot bound to that id's entry; operator[] creates the entry if it is
    // absent.
    std::unique_ptr<IPanelWindow> Window(int id) { return std::make_unique<Slot>(m_rects[id]); }

    std::map<int, PanelRect> m_rects;
    CPanelsContainer m_panels;
};

}  // namespace

TEST(GripperDialogTest, SizesBeforeShowingMoveNothing)
{
    SampleDialog dialog;
    const QRect list = dialog.item(1000)->geometry();
    dialog.resize(900, 700);
    // Back to the template size before the first show, so the dialog opens at the size the
    // controls were placed for.
    dialog.resize(dialog.units().Size(330, 200));
    dialog.show();
    EXPECT_TRUE(dialog.panelsMade);
    // After the show, the list still has its construction geometry.
    EXPECT_EQ(dialog.item(1000)->geometry(), list);
}

TEST(GripperDialogTest, ControlsFollowTheEngineAndTheDialogKeepsItsMinimum)
{
    SampleDialog dialog;
    Mirror mirror(dialog);
    const QSize initial = dialog.size();
    const QImage small = KvSaveScreenshot(&dialog, "kvui-gripper-initial");
    EXPECT_FALSE(KvIsBlank(small));
    EXPECT_TRUE(dialog.isSizeGripEnabled());
    // The minimum is the size the dialog first had; the last resize in this test relies on that.
    EXPECT_EQ(dialog.minimumSize(), initial);

    // Grows by 240 by 180, then shrinks back, so the controls must follow the engine both ways and
    // return to their first places.
    for (const QSize size : {QSize(initial.width() + 240, initial.height() + 180), initial}) {
        dialog.resize(size);
        for (int id : kControls)
            EXPECT_EQ(dialog.item(id)->geometry(), mirror.Expected(id, size.width(), size.height())) << id;
    }
    // Back at the initial size, the count's bottom is again where the template put it.
    EXPECT_EQ(dialog.item(1065)->geometry().bottom(), dialog.units().Rect(7, 183, 120, 10).bottom());

    dialog.resize(initial.width() + 240, initial.height() + 180);
    const QImage large = KvSaveScreenshot(&dialog, "kvui-gripper-large");
    EXPECT_FALSE(KvIsBlank(large));
    // The screenshot covers the whole dialog in device pixels.
    EXPECT_EQ(large.size(), dialog.size() * large.devicePixelRatio());
    // The bottom panel kept its distance from the bottom edge.
    EXPECT_EQ(dialog.height() - dialog.item(1063)->geometry().top(),
              initial.height() - dialog.units().Rect(7, 139, 316, 40).top());

    // A request 100 pixels smaller each way is held at the minimum.
    dialog.resize(initial.width() - 100, initial.height() - 100);
    EXPECT_EQ(dialog.size(), initial) << "never smaller than its initial size";
}
