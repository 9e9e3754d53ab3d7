// The row list a Repeater is handed: a new list from the view model becomes the few steps between
// the two lists (rows changed, inserted, removed, moved), so the delegates of the rows that stay
// live on; and in a real Repeater an updated row keeps its delegate and shows its new text.

#include "VelmoraRelay/view_kit/velmora_row_model.h"

#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QStringList>
#include <QVariantMap>

using namespace velmora;
using velmora::testing::QmlOffscreen;

namespace {

QVariantMap row(const QString& id, const QString& text)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("text"), text}};
}

// The model's steps as it reports them to its views, in order.
struct Steps {
    // The lambdas capture this, so the recorder has to stay in place for as long as the model
    // reports steps. Each step is written as text, which lets a whole update be compared with a
    // list of strings.
    explicit Steps(VelmoraRowModel& model)
    {
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [this](const QModelIndex& a, const QModelIndex& b) {
            list.append(QStringLiteral("changed %1-%2").arg(a.row()).arg(b.row()));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int a, int b) {
            list.append(QStringLiteral("inserted %1-%2").arg(a).arg(b));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int a, int b) {
            list.append(QStringLiteral("removed %1-%2").arg(a).arg(b));
        });
        // rowsMoved names the place in front of which the row goes, counted before the move: row 2
        // taken to the front reads "moved 2 before 0".
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex&, int a, int, const QModelIndex&, int to) {
                             list.append(QStringLiteral("moved %1 before %2").arg(a).arg(to));
                         });
        // No case expects a reset, which would make a view rebuild all its delegates, so one fails
        // whichever case it occurs in.
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { list.append(QStringLiteral("reset")); });
    }
    QStringList list;
};

struct UpdateCase {
    // Becomes part of the test name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    QString key;
    QVariantList before;
    QVariantList after;
    QStringList steps;
};

class RowModelUpdate : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(RowModelUpdate, TakesOnlyTheStepsBetweenTheTwoLists)
{
    const UpdateCase& c = GetParam();
    VelmoraRowModel model;
    model.setKey(c.key);
    model.setRows(c.before);
    // Connected after the first setRows(), so that filling the model is not recorded and the steps
    // are those of the second call alone.
    const Steps steps(model);
    model.setRows(c.after);
    EXPECT_EQ(steps.list, c.steps);
    // Whatever the steps, the model ends up holding the new list, row for row.
    EXPECT_EQ(model.rows(), c.after);
    // The counts have to agree before the loop, because it reads c.after at each of the model's
    // rows.
    ASSERT_EQ(model.rowCount(), c.after.size());
    for (int i = 0; i < model.rowCount(); ++i)
        EXPECT_EQ(model.data(model.index(i), VelmoraRowModel::modelDataRole), c.after.at(i)) << "row " << i;
}

const QString kId = QStringLiteral("id");
const QVariantList kThree{row("a", "1 min ago"), row("b", "2 min ago"), row("c", "3 min ago")};

// Row numbers in a step count in the list as the earlier steps left it. In
// RemovedInsertedAndChanged, a, b, c loses row 1, so c now sits in row 1 and is changed there, and
// d goes in at 2. Neighbouring removals are reported as one range, while changes and insertions
// come row by row. In KeyNotUnique the id a occurs twice, so the lists are compared place by
// place: only row 1 differs, hence one change and no insertion or removal.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowModelUpdate,
    ::testing::Values(
        UpdateCase{"Unchanged", kId, kThree, kThree, {}},
        UpdateCase{"OneTextMoves", kId, kThree, {row("a", "1 min ago"), row("b", "3 min ago"), row("c", "3 min ago")},
                   {"changed 1-1"}},
        UpdateCase{"EveryTextMoves", kId, kThree,
                   {row("a", "2 min ago"), row("b", "3 min ago"), row("c", "4 min ago")},
                   {"changed 0-0", "changed 1-1", "changed 2-2"}},
        UpdateCase{"InsertedInTheMiddle", kId, kThree,
                   {row("a", "1 min ago"), row("n", "now"), row("b", "2 min ago"), row("c", "3 min ago")},
                   {"inserted 1-1"}},
        UpdateCase{"RemovedFromTheMiddle", kId, kThree, {row("a", "1 min ago"), row("c", "3 min ago")}, {"removed 1-1"}},
        UpdateCase{"TwoNeighboursRemovedAtOnce", kId, kThree, {row("c", "3 min ago")}, {"removed 0-1"}},
        UpdateCase{"MovedToTheFront", kId, kThree, {row("c", "3 min ago"), row("a", "1 min ago"), row("b", "2 min ago")},
                   {"moved 2 before 0"}},
        UpdateCase{"MovedAndChanged", kId, kThree, {row("c", "now"), row("a", "1 min ago"), row("b", "2 min ago")},
                   {"moved 2 before 0", "changed 0-0"}},
        UpdateCase{"RemovedInsertedAndChanged", kId, kThree,
                   {row("a", "1 min ago"), row("c", "4 min ago"), row("d", "new")},
                   {"removed 1-1", "changed 1-1", "inserted 2-2"}},
        UpdateCase{"FromEmpty", kId, {}, kThree, {"inserted 0-0", "inserted 1-1", "inserted 2-2"}},
        UpdateCase{"ToEmpty", kId, kThree, {}, {"removed 0-2"}},
        // Without a key rows are matched by place.
        UpdateCase{"ByPlaceChangedAndAppended", {}, {row("a", "1"), row("b", "2")},
                   {row("a", "2"), row("b", "2"), row("c", "3")}, {"changed 0-0", "inserted 2-2"}},
        UpdateCase{"ByPlaceShortened", {}, kThree, {row("x", "1 min ago")}, {"changed 0-0", "removed 1-2"}},
        UpdateCase{"ByPlacePlainTexts", {}, {QStringLiteral("Mon"), QStringLiteral("Tue")},
                   {QStringLiteral("Mon"), QStringLiteral("Wed")}, {"changed 1-1"}},
        // A key that is missing from a row or not unique cannot match rows: they go by place.
        UpdateCase{"KeyNotUnique", kId, kThree, {row("a", "1 min ago"), row("a", "2 min ago"), row("c", "3 min ago")},
                   {"changed 1-1"}},
        UpdateCase{"KeyMissing", kId, kThree,
                   {QVariantMap{{QStringLiteral("text"), QStringLiteral("x")}}, row("b", "2 min ago")},
                   {"changed 0-0", "removed 2-2"}}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

// Filling the model inserts three rows, yet the count is reported once for the whole update.
// Setting the key beforehand and changing three texts afterwards leave the count alone and report
// nothing.
TEST(RowModel, ReportsItsCountWhenItChanges)
{
    VelmoraRowModel model;
    int counts = 0;
    QObject::connect(&model, &VelmoraRowModel::countChanged, [&counts] { ++counts; });
    model.setKey(kId);
    model.setRows(kThree);
    model.setRows({row("a", "2 min ago"), row("b", "3 min ago"), row("c", "4 min ago")});
    EXPECT_EQ(counts, 1);
    EXPECT_EQ(model.count(), 3);
}

// The root's rows feed the model through a binding, so setting that property from C++ is enough to
// update it. Each Text takes its objectName from the row's id, which is how the test finds the
// delegate of a given row.
constexpr char kRepeater[] = R"(
import QtQuick
import Velmora.ViewKit

Column {
    id: list
    width: 200; height: 100
    property var rows: []
    Repeater {
        objectName: "repeater"
        model: VelmoraRowModel { rows: list.rows; key: "id" }
        Text { objectName: "row-" + modelData.id; text: modelData.text }
    }
}
)";

TEST(RowModelInARepeater, AMovedTextKeepsItsDelegateAndShowsTheNewText)
{
    QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(kRepeater)) << view.errors().join('\n').toStdString();
    view.root()->setProperty("rows", kThree);
    // Kept across the update below, to be compared with what the same names find afterwards.
    QQuickItem* a = view.find(QStringLiteral("row-a"));
    QQuickItem* b = view.find(QStringLiteral("row-b"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->property("text").toString(), QStringLiteral("2 min ago"));

    view.root()->setProperty("rows", QVariantList{row("a", "1 min ago"), row("b", "3 min ago"), row("c", "4 min ago")});
    // Equal pointers show that the delegate lived on; a correct text alone could also come from a
    // newly made one.
    EXPECT_EQ(view.find(QStringLiteral("row-a")), a);
    EXPECT_EQ(view.find(QStringLiteral("row-b")), b);
    EXPECT_EQ(b->property("text").toString(), QStringLiteral("3 min ago"));
    EXPECT_EQ(view.find(QStringLiteral("row-c"))->property("text").toString(), QStringLiteral("4 min ago"));
}

} // namespace
