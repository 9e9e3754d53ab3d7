/*
 * Wraps a script body, read once from the resources and then reused, in a function whose first
 * lines declare the headline and the starting choice that the body works with.
 */
#include "VelmoraRelay/atmosphere/velmora_holographic_weave_bridge.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace velmora {

namespace {

QString bridgeBody()
{
    static const QString body = [] {
        QFile file(u":/velmora/atmosphere/weave/holographic_weave_bridge.js"_qs);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return body;
}

QString jsonString(const QString& text)
{
    // A JSON document's top level is an array or object, so the text travels in an array whose
    // brackets are then cut: ["a"] becomes "a", quotes and escapes kept.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

QString holographicWeaveBridgeScript(bool showsContent)
{
    return u"(function () {\n  const headline = "_qs + jsonString(QString::fromUtf16(holographic_weave::kHeadline))
        + u";\n  let desiredContent = "_qs + (showsContent ? u"true"_qs : u"false"_qs) + u";\n"_qs + bridgeBody()
        + u"})();\n"_qs;
}

} // namespace velmora
