// The board's card lists under Qt's item model checker: every keyed update (removals, moves both
// ways, insertions and changed rows at once) must announce rows that the model then really holds,
// so that a view applying the signals one by one ends with the wanted cards.
#include "VelmoraRelay/board_views/velmora_board_list_models.h"

#include <QAbstractItemModelTester>
#include <QLoggingCategory>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Collects what the model checker reports while it is alive.
class CheckerFailures {
public:
    CheckerFailures()
    {
        s_failures = &m_failures;
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (type != QtDebugMsg && s_failures && qstrcmp(context.category, "qt.modeltest") == 0)
                *s_failures << text;
        });
    }
    ~CheckerFailures()
    {
        qInstallMessageHandler(m_previous);
        s_failures = nullptr;
    }
    const QStringList& failures() const { return m_failures; }

private:
    static inline QStringList* s_failures = nullptr;
    QStringList m_failures;
    QtMessageHandler m_previous = nullptr;
};

// The steps: each the wanted order of ids; a card's text changes with the step when it is marked.
const QList<QList<int>> kSteps = {{0, 1, 2, 3, 4},    {4, 3, 2, 1, 0},     {9, 2, 0, 7},     {},
                                  {5, 6},             {6, 5, 1},           {1, 8, 6, 5, 3},  {3, 5, 6, 8, 1, 2, 4},
                                  {2, 3, 5, 6, 8, 1}, {1, 2, 3, 5, 6, 8},  {8, 1, 2, 3, 5}};

template <class Model, class Card>
void checkSteps(Model& model, int titleRole, const std::function<Card(const QString&, const QString&)>& make)
{
    CheckerFailures failures;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // The view side: rows kept in step with the signals alone.
    QStringList shown;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row)
            shown.insert(row, model.data(model.index(row), titleRole).toString());
    });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int first, int last) { shown.remove(first, last - first + 1); });
    QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                     [&](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
                         ASSERT_EQ(first, last);
                         shown.move(first, to > first ? to - 1 : to);
                     });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
        for (int row = from.row(); row <= to.row(); ++row)
            shown[row] = model.data(model.index(row), titleRole).toString();
    });
    for (int step = 0; step < kSteps.size(); ++step) {
        QList<Card> cards;
        QStringList wanted;
        for (int id : kSteps[step]) {
            // Odd ids change their text at every step.
            const QString title = QString::number(id) + (id % 2 ? u"@"_qs + QString::number(step) : QString());
            cards << make(QString::number(id), title);
            wanted << title;
        }
        model.apply(cards);
        EXPECT_EQ(shown, wanted) << "step " << step;
        QStringList held;
        for (int row = 0; row < model.rowCount(); ++row)
            held << model.data(model.index(row), titleRole).toString();
        EXPECT_EQ(held, wanted) << "step " << step;
    }
    EXPECT_EQ(failures.failures(), QStringList());
}

TEST(BoardListModels, TaskCardUpdatesPassTheItemModelChecker)
{
    VelmoraBoardTaskListModel model;
    checkSteps<VelmoraBoardTaskListModel, VelmoraTaskCard>(
        model, VelmoraBoardTaskListModel::titleRole, [](const QString& id, const QString& title) {
            VelmoraTaskCard card;
            card.id = id;
            card.title = title;
            return card;
        });
}

TEST(BoardListModels, WorktreeCardUpdatesPassTheItemModelChecker)
{
    VelmoraWorktreeListModel model;
    checkSteps<VelmoraWorktreeListModel, VelmoraWorktreeCardText>(
        model, VelmoraWorktreeListModel::nameRole, [](const QString& id, const QString& name) {
            VelmoraWorktreeCardText card;
            card.id = id;
            card.name = name;
            return card;
        });
}

} // namespace
