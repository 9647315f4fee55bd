#pragma once
// The toolbar's content view. It tells its delegate when the pointer enters
// and leaves the bar, whether or not the program is active; nothing else.
// The delegate is not owned and may be unset.

#include <QWidget>

#include <functional>

namespace sx {

class MainToolbarViewDelegate {
public:
    virtual ~MainToolbarViewDelegate() = default;
    virtual void toolbarViewDidMouseEnter() {}
    virtual void toolbarViewDidMouseExit() {}
};

class MainToolbarView : public QWidget {
    Q_OBJECT
public:
    explicit MainToolbarView(QWidget* parent = nullptr);

    MainToolbarViewDelegate* delegate() const { return delegate_; }
    void setDelegate(MainToolbarViewDelegate* delegate) { delegate_ = delegate; }

    // Reporting starts once this is called; later calls change nothing.
    void addEnterAndExitAction();
    bool hasEnterAndExitAction() const { return tracking_; }

    // Called after each resize, before the view paints.
    std::function<void()> onLayout;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MainToolbarViewDelegate* delegate_ = nullptr;
    bool tracking_ = false;
};

}  // namespace sx
