#pragma once

// Where a view model that a QML file builds stands in that building, for models that work their
// view out when it is read rather than at each input: between the file's setting of its first and
// of its last binding the model holds its work back, and a surface that still has no area once the
// file is done works its view out on the next turn of the event loop, once however many inputs
// changed meanwhile. A model made from C++ is never in building and works as it always did.

#include <functional>

class QObject;

namespace velmora {

class VelmoraQmlBuildPhase {
public:
    // From the model's QQmlParserStatus::classBegin and componentComplete.
    void begin()
    {
        m_building = true;
        m_builtByQml = true;
    }
    void complete() { m_building = false; }

    // Between begin and complete.
    bool building() const { return m_building; }
    // The model came from a QML file (and a surface without an area waits for one).
    bool builtByQml() const { return m_builtByQml; }

    // Runs work on the next turn of the model's thread, once however many times it is asked for
    // before that turn; dropped with the model.
    void onNextTurn(QObject* model, std::function<void()> work);

private:
    bool m_building = false;
    bool m_builtByQml = false;
    bool m_nextTurnQueued = false;
};

} // namespace velmora
