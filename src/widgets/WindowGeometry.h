#pragma once

#include <QObject>
#include <QSettings>

// Remembers where each of the program's windows was and how large, by its object name, in a
// file of the profile: a window is put back where it was when it is next shown (whole on a
// screen: moved and shrunk as it must), and its place is kept when it is hidden. Windows
// without a name, tool windows (the line windows place themselves) and popups are left alone.
// Installed on the application as an event filter.
class WindowGeometry final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowGeometry)
public:
    // Set on a window whose place was put back, before its own show handler runs, so that it
    // does not place itself as well.
    static constexpr auto RestoredProperty = "telvoranGeometryRestored";

    explicit WindowGeometry(const QString &fileName, QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSettings m_settings;
};
