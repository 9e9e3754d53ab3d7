// The program's QML files lay out and bind; colours come from the palette, and every choice of a
// colour, a size, a position or an object name comes from a view model. A colour written in a QML
// file, a Math call there, a conditional that picks a colour or a geometry, or an object name put
// together from pieces is a derivation in the wrong place, and these tests list each one with its
// file and line.

#include "support/test_paths.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// What a reader of a failure needs to know to mend it.
constexpr const char* kRule =
    "QML only lays out and binds. Compute the value in the view model (a Q_PROPERTY, an entry of the item's "
    "map such as \"toggleObjectName\", or a Q_INVOKABLE of the style such as "
    "VelmoraMainWindowStyle.controlText(enabled)) and bind to it:\n"
    "- no colour literal, Qt.rgba/darker/lighter/tint or Math call;\n"
    "- no conditional (?, ??, ?.) in the binding of a colour (color, border.color, *Color, property color), a "
    "geometry (x, y, width, height, implicit sizes, Layout sizes, margins, paddings, insets, spacing, radius, "
    "opacity, scale, rotation, font sizes, property real) or an objectName;\n"
    "- no conditional that picks between palette colours (VelmoraMainWindowStyle.a ? ... : ...), anywhere;\n"
    "- no objectName joined from pieces (+, template strings, .arg): the view model gives the whole name.\n";

// The text with comments removed and the insides of string literals replaced by 'x', so that a
// '?' or '+' written inside a text does not count; lines stay where they were.
QString maskedCode(const QString& source)
{
    QString out;
    out.reserve(source.size());
    // One pass over the text, where each character is read in the state the characters before it
    // left behind. A // inside a string is therefore masked as text, and a quote inside a comment
    // opens no string.
    enum class State { code, lineComment, blockComment, string } state = State::code;
    // The character that opened the current string. Only the same one closes it, so the apostrophe
    // in "it's" stays inside the double-quoted text.
    QChar quote;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        // At the last character this is a null QChar, so a final / or * completes no comment mark.
        const QChar next = i + 1 < source.size() ? source[i + 1] : QChar();
        switch (state) {
        case State::code:
            if (c == u'/' && next == u'/') {
                state = State::lineComment;
                ++i;
            } else if (c == u'/' && next == u'*') {
                state = State::blockComment;
                ++i;
            } else {
                if (c == u'"' || c == u'\'' || c == u'`') {
                    state = State::string;
                    quote = c;
                }
                // The quotes themselves are kept and only what lies between them is masked.
                // choicesIn depends on this: a surviving backtick is how it recognises a template
                // string once the contents are x.
                out += c;
            }
            break;
        case State::lineComment:
            if (c == u'\n') {
                state = State::code;
                // The newline that ends the comment is kept, as are those inside block comments
                // and strings, because literalsIn and choicesIn match masked lines to source lines
                // by their position.
                out += c;
            }
            break;
        case State::blockComment:
            if (c == u'\n')
                out += c;
            else if (c == u'*' && next == u'/') {
                state = State::code;
                ++i;
            }
            break;
        case State::string:
            // An escape is masked as a pair, so \" does not close the string. A backslash before a
            // line break is not taken as a pair: that would swallow the newline and shift the
            // number of each later line.
            if (c == u'\\' && next != u'\n') {
                out += QStringLiteral("xx");
                ++i;
            } else if (c == quote) {
                state = State::code;
                out += c;
            } else {
                out += c == u'\n' ? c : QChar(u'x');
            }
            break;
        }
    }
    return out;
}

// A statement and the line it starts on: a line, joined with the lines that continue it (open
// brackets, a line ending in an operator, a next line starting with one).
struct Statement {
    // Counted from 1, as it is printed in a finding; choicesIn subtracts 1 to index the source
    // lines.
    int line = 0;
    QString text;
};

// Expects text from maskedCode, since a bracket or operator inside a string would join lines that
// do not belong together. A curly brace does not hold a statement open, so the lines of a block
// become statements of their own.
QList<Statement> statements(const QString& masked)
{
    static const QRegularExpression endsOpen(QStringLiteral(R"re((\?|:|\+|-|\*|/|&&|\|\||,|\(|\[|=)\s*$)re"));
    static const QRegularExpression startsAsContinuation(QStringLiteral(R"re(^\s*(\?|:|\+|-|\*|/|&&|\|\||\.)[^:]*)re"));
    const QStringList lines = masked.split(u'\n');
    QList<Statement> result;
    // How many ( and [ are still open, carried from line to line.
    int depth = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // Judged before this line's own brackets are counted, so the line that closes a call still
        // belongs to it: "width: frame.view.sidebarColumnWidth(shown," leaves depth at 1, and
        // "minimum, maximum, preferred)" is joined. In "color: on", "? a", ": b" it is the leading
        // operators that join the three lines into one statement reported at the first.
        const bool continues = !result.isEmpty()
                               && (depth > 0 || endsOpen.match(result.last().text).hasMatch()
                                   || startsAsContinuation.match(line).hasMatch());
        // Joined by a space and not a newline, because the dot in choicesIn's binding pattern does
        // not match a newline and the rest of the expression would be lost to it.
        if (continues)
            result.last().text += u' ' + line.trimmed();
        else
            result << Statement{i + 1, line.trimmed()};
        // A closing bracket with no partner is ignored. Were depth to go below zero, the next
        // opening bracket would only bring it back to zero and the lines it holds open would not
        // be joined.
        for (const QChar c : line) {
            if (c == u'(' || c == u'[')
                ++depth;
            else if ((c == u')' || c == u']') && depth > 0)
                --depth;
        }
    }
    return result;
}

// The pieces of a statement outside parentheses between ';', '{' and '}': one binding each.
QStringList segments(const QString& statement)
{
    QStringList result;
    QString current;
    int depth = 0;
    for (const QChar c : statement) {
        if (c == u'(')
            ++depth;
        else if (c == u')' && depth > 0)
            --depth;
        // Separators inside parentheses do not split, so an object or function passed as an
        // argument stays with its call. "Text { text: t; color: on ? a : b }" gives "Text", "text:
        // t" and "color: on ? a : b".
        if (depth == 0 && (c == u';' || c == u'{' || c == u'}')) {
            result << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    result << current.trimmed();
    // Neighbouring separators, or one at either end of the statement, leave empty pieces; a line
    // holding just "}" gives no segment at all.
    result.removeAll(QString());
    return result;
}

// Selects the rule choicesIn applies: a colour or geometry may hold no conditional, an object name
// may be neither conditional nor joined, and the rest may do both unless a palette colour is being
// picked.
enum class BindingKind { other, colour, geometry, objectName };

// The type is the one written in a property declaration and is empty for a plain binding, where
// the name alone decides.
BindingKind bindingKind(const QString& type, const QString& property)
{
    static const QSet<QString> geometry = {
        QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"), QStringLiteral("width"), QStringLiteral("height"),
        QStringLiteral("implicitWidth"), QStringLiteral("implicitHeight"), QStringLiteral("preferredWidth"),
        QStringLiteral("preferredHeight"), QStringLiteral("minimumWidth"), QStringLiteral("minimumHeight"),
        QStringLiteral("maximumWidth"), QStringLiteral("maximumHeight"), QStringLiteral("radius"), QStringLiteral("opacity"),
        QStringLiteral("scale"), QStringLiteral("rotation"), QStringLiteral("spacing"), QStringLiteral("rowSpacing"),
        QStringLiteral("columnSpacing"), QStringLiteral("padding"), QStringLiteral("topPadding"),
        QStringLiteral("bottomPadding"), QStringLiteral("leftPadding"), QStringLiteral("rightPadding"),
        QStringLiteral("horizontalPadding"), QStringLiteral("verticalPadding"), QStringLiteral("margins"),
        QStringLiteral("topMargin"), QStringLiteral("bottomMargin"), QStringLiteral("leftMargin"),
        QStringLiteral("rightMargin"), QStringLiteral("horizontalCenterOffset"), QStringLiteral("verticalCenterOffset"),
        QStringLiteral("topInset"), QStringLiteral("bottomInset"), QStringLiteral("leftInset"), QStringLiteral("rightInset"),
        QStringLiteral("pixelSize"), QStringLiteral("pointSize"), QStringLiteral("contentWidth"),
        QStringLiteral("contentHeight"), QStringLiteral("contentX"), QStringLiteral("contentY")};
    // Only the part after the last dot counts, so Layout.preferredHeight is looked up as
    // preferredHeight and border.color as color. A name without a dot is used whole.
    const QString last = property.section(u'.', -1);
    if (last == u"objectName")
        return BindingKind::objectName;
    // The ending is compared without regard to case, which takes in both color and
    // placeholderTextColor. "property color tint" is caught by its type, as its name says nothing.
    if (type == u"color" || last.endsWith(u"color", Qt::CaseInsensitive))
        return BindingKind::colour;
    if (type == u"real" || geometry.contains(last))
        return BindingKind::geometry;
    return BindingKind::other;
}

// The colour literals and Math calls of one file's QML, as "line: what: line's text". They are
// looked for in the text as written (they live inside strings), outside comments.
QStringList literalsIn(const QString& source)
{
    // Hex colours must fill the whole string, with 3 to 8 digits after the #. Named colours are
    // matched just after "color:", so an ordinary lower-case word in another binding is not
    // mistaken for one.
    static const QRegularExpression literal(QStringLiteral(
        R"re("#[0-9a-fA-F]{3,8}"|\bQt\.(rgba|hsla|hsva|darker|lighter|tint)\(|\bcolor:\s*"[a-z]+"|\bMath\.)re"));
    QStringList found;
    const QStringList lines = source.split(u'\n');
    const QStringList maskedLines = maskedCode(source).split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        if (maskedLines.value(i).trimmed().isEmpty())
            continue; // a comment
        // A line gives at most one finding, however many literals it holds.
        if (literal.match(lines[i]).hasMatch())
            found << QStringLiteral("%1: a colour literal or Math call: %2").arg(i + 1).arg(lines[i].trimmed());
    }
    return found;
}

// The colours, geometries and object names one file's QML chooses or puts together itself, as
// "line: what: first line of the statement".
QStringList choicesIn(const QString& source)
{
    // Captures the declared type, if there is one, the property name with its dots, and the
    // expression. For "readonly property color tint: lit ? accent : dim" these are color, tint and
    // "lit ? accent : dim".
    static const QRegularExpression binding(
        QStringLiteral(R"re(^(?:readonly\s+)?(?:required\s+)?(?:property\s+([A-Za-z_]\w*)\s+)?([A-Za-z_][\w.]*)\s*:(?!:)\s*(.+)$)re"));
    static const QRegularExpression joined(QStringLiteral(R"re(\+|`|\.arg\(|\.concat\()re"));
    static const QRegularExpression paletteColour(QStringLiteral(R"re(\bVelmora\w*Style\.)re"));
    QStringList found;
    const QStringList lines = source.split(u'\n');
    for (const Statement& statement : statements(maskedCode(source))) {
        const QString original = lines.value(statement.line - 1).trimmed();
        for (const QString& segment : segments(statement.text)) {
            const bool conditional = segment.contains(u'?');
            // Tested before the binding pattern because a palette choice counts anywhere, even in
            // "return on ? ..." inside a function, which is no binding. The continue keeps "color:
            // selected ? VelmoraMainWindowStyle.text : ..." from being reported a second time as a
            // colour.
            if (conditional && paletteColour.match(segment).hasMatch()) {
                found << QStringLiteral("%1: a conditional picks a palette colour: %2").arg(statement.line).arg(original);
                continue;
            }
            const QRegularExpressionMatch m = binding.match(segment);
            if (!m.hasMatch())
                continue;
            const QString expression = m.captured(3);
            switch (bindingKind(m.captured(1), m.captured(2))) {
            case BindingKind::colour:
                if (conditional)
                    found << QStringLiteral("%1: a conditional picks a colour: %2").arg(statement.line).arg(original);
                break;
            case BindingKind::geometry:
                if (conditional)
                    found << QStringLiteral("%1: a conditional picks a geometry: %2").arg(statement.line).arg(original);
                break;
            case BindingKind::objectName:
                // A plus sign is held against object names alone: "implicitHeight: divider.height
                // + row.implicitHeight + 20" is an accepted geometry.
                if (conditional || joined.match(expression).hasMatch())
                    found << QStringLiteral("%1: an object name put together in QML: %2").arg(statement.line).arg(original);
                break;
            case BindingKind::other:
                break;
            }
        }
    }
    return found;
}

// Each finding of `scan` in every QML file of the program, as "path:line: what: text".
QStringList findInProgramQml(QStringList (*scan)(const QString&), int& files)
{
    QStringList found;
    const QString root = velmora::test::sourceDirectory();
    QDirIterator it(root + QStringLiteral("/VelmoraRelay"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // An unreadable file becomes a finding, so the calling test fails instead of passing
            // over it, and it is not added to the count.
            found << path + QStringLiteral(": cannot be read");
            continue;
        }
        ++files;
        // Cuts off the source directory and its slash. The finding already begins with its line
        // number, which completes the path:line form.
        for (const QString& finding : scan(QString::fromUtf8(file.readAll())))
            found << path.mid(root.size() + 1) + u':' + finding;
    }
    return found;
}

} // namespace

// The scanner itself: what it must find, and the layout and bindings it must leave alone.
TEST(QmlLayoutOnly, TheScannerFindsEachKindOfDerivationAndNothingElse)
{
    struct Case {
        const char* qml;
        int derivations;
    };
    // Each fragment with a derivation is written to be found exactly once across both scanners,
    // which also checks that no statement is reported twice.
    const Case cases[] = {
        // Colours.
        {"color: \"#0a84ff\"", 1},
        {"color: Qt.rgba(1, 1, 1, 0.2)", 1},
        {"color: \"white\"", 1},
        {"color: selected ? VelmoraMainWindowStyle.text : VelmoraMainWindowStyle.secondaryText", 1},
        {"border.color: row.enabled ? style.on : style.off", 1},
        {"placeholderTextColor: empty ? a : b", 1},
        {"readonly property color tint: lit ? accent : dim", 1},
        {"Text { text: t; color: on ? a : b }", 1},
        {"color: on\n    ? VelmoraMainWindowStyle.text\n    : VelmoraMainWindowStyle.secondaryText", 1},
        {"color: on ?\n    first :\n    second", 1},
        {"color: item.messageColor ?? fallback", 1},
        {"property var fill: on ? VelmoraMainWindowStyle.accent : VelmoraMainWindowStyle.divider", 1},
        {"function fill(on) { return on ? VelmoraMainWindowStyle.accent : VelmoraMainWindowStyle.divider }", 1},
        // Geometry.
        {"width: Math.max(a, b)", 1},
        {"implicitWidth: label.length > 0 ? content + 12 : 24", 1},
        {"Layout.preferredHeight: compact ? 18 : 24", 1},
        {"anchors.topMargin: shown ? 28 : 0", 1},
        {"opacity: enabled ? 1 : 0.4", 1},
        {"implicitHeight: page.item ? page.item.implicitHeight : 0", 1},
        {"font.pixelSize: compact ? 11 : 12", 1},
        {"property real size: big ? 18 : 12", 1},
        // Object names.
        {"objectName: \"ProviderSetup.Toggle.\" + item.providerID", 1},
        {"objectName: button.objectName + \".Menu\"", 1},
        {"objectName: `Row.${id}`", 1},
        {"objectName: \"Row.%1\".arg(id)", 1},
        {"objectName: shown ? \"A\" : \"B\"", 1},
        // Layout and bindings: nothing to find.
        {"color: VelmoraMainWindowStyle.controlText(button.enabled)", 0},
        {"color: row.item.messageColor", 0},
        {"objectName: modelData.rowObjectName", 0},
        {"objectName: \"VelmoraSettingsSearch\"", 0},
        {"objectName: \"Is it on? Yes: plus + more\"", 0},
        {"text: shown ? item.title : \"\"", 0},
        {"visible: a && b", 0},
        {"implicitHeight: divider.height + row.implicitHeight + 20", 0},
        {"width: frame.view.sidebarColumnWidth(shown,\n    minimum, maximum, preferred)", 0},
        {"// color: on ? \"#ffffff\" : \"#000000\"", 0},
        {"/* objectName: \"A.\" + id */", 0},
        {"onClicked: menu.popup(button, 0, button.height)", 0},
        {"sourceComponent: settings ? settingsSidebar : generalSidebar", 0},
        {"Behavior on y {\n    NumberAnimation { duration: 200; easing.type: Easing.OutCubic }\n}", 0},
    };
    for (const Case& c : cases) {
        const QString qml = QString::fromUtf8(c.qml);
        // The two lists are added together, so a fragment caught by both scanners would count as 2
        // and fail.
        const QStringList found = literalsIn(qml) + choicesIn(qml);
        EXPECT_EQ(found.size(), c.derivations) << c.qml << "\n" << found.join(u'\n').toStdString();
    }
}

TEST(QmlLayoutOnly, NoColourLiteralsOrMathInTheWindowsQml)
{
    int files = 0;
    const QStringList found = findInProgramQml(literalsIn, files);
    // An empty list of findings proves nothing if no files were scanned; this fails the test when
    // the directory is wrong or the files have moved.
    EXPECT_GT(files, 20);
    EXPECT_TRUE(found.isEmpty()) << kRule << "\nFound:\n" << found.join(u'\n').toStdString();
}

TEST(QmlLayoutOnly, NoQmlFileChoosesAColourAGeometryOrAnObjectName)
{
    int files = 0;
    const QStringList found = findInProgramQml(choicesIn, files);
    // The count is checked here too, since this test makes its own pass over the files and can run
    // without the other.
    EXPECT_GT(files, 20);
    EXPECT_TRUE(found.isEmpty()) << kRule << "\nFound:\n" << found.join(u'\n').toStdString();
}
