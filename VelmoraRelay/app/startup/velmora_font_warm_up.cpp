#include "VelmoraRelay/app/startup/velmora_font_warm_up.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QTextLayout>
#include <QThread>

namespace velmora {

namespace {

// The interface font's family and size, as plain values: the thread makes fonts of its own from
// them rather than sharing the application's font object with the main thread.
struct InterfaceFont {
    QString family;
    double pointSize = 0;
};

void fillFontDatabase(const InterfaceFont& interfaceFont)
{
    // The font list (fontconfig's configuration, caches and fonts).
    QFontDatabase::families();
    // One line in the interface font, upright and bold: it makes the database match the family
    // and keep the fallback families of its style for the Latin script. The engines it loads
    // belong to this thread and go with it.
    for (const QFont::Weight weight : {QFont::Normal, QFont::Bold}) {
        QFont font(interfaceFont.family);
        if (interfaceFont.pointSize > 0)
            font.setPointSizeF(interfaceFont.pointSize);
        font.setWeight(weight);
        QTextLayout layout(QStringLiteral("Velmora Relay 0123456789"), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
    }
}

} // namespace

VelmoraFontWarmUp::VelmoraFontWarmUp()
{
    const QFont applicationFont = QGuiApplication::font();
    InterfaceFont interfaceFont{applicationFont.family(), applicationFont.pointSizeF()};
    m_thread.reset(QThread::create([interfaceFont = std::move(interfaceFont)] { fillFontDatabase(interfaceFont); }));
    m_thread->setObjectName(QStringLiteral("velmora-font-warm-up"));
    m_thread->start();
}

VelmoraFontWarmUp::~VelmoraFontWarmUp() { wait(); }

void VelmoraFontWarmUp::wait() { m_thread->wait(); }

} // namespace velmora
