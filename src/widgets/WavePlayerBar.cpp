#include "widgets/WavePlayerBar.h"

#include "audio/PlayerPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

static QToolButton *makeButton(QWidget *parent, QStyle::StandardPixmap icon, const QString &name,
                               const QString &hint) {
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setAutoRaise(false);
    return button;
}

WavePlayerBar::WavePlayerBar(PlayerPanel &panel, QWidget *parent)
    : QWidget(parent)
    , m_play(makeButton(this, QStyle::SP_MediaPlay, "BtnPlay", "Play"))
    , m_pause(makeButton(this, QStyle::SP_MediaPause, "BtnPause", "Pause"))
    , m_stop(makeButton(this, QStyle::SP_MediaStop, "BtnStop", "Stop"))
    , m_start(makeButton(this, QStyle::SP_MediaSkipBackward, "BtnStart", "Back to the start"))
    , m_time(new QLabel(panel.timeText(), this)) {
    m_time->setObjectName("LTime");
    m_time->setToolTip("Elapsed / total time");
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (QToolButton *button : {m_play, m_pause, m_stop, m_start})
        layout->addWidget(button);
    layout->addSpacing(6);
    layout->addWidget(m_time);
    connect(m_play, &QToolButton::clicked, &panel, &PlayerPanel::play);
    connect(m_pause, &QToolButton::clicked, &panel, &PlayerPanel::pause);
    connect(m_stop, &QToolButton::clicked, &panel, &PlayerPanel::stop);
    connect(m_start, &QToolButton::clicked, &panel, &PlayerPanel::toStart);
    // Carries later changes only; the label took its first text from timeText() when it was made.
    connect(&panel, &PlayerPanel::timeChanged, m_time, &QLabel::setText);
}
