/*
 * Loads the multimeter panel's shared library with dlopen and keeps its five entry points as
 * function pointers. Each wrapper does nothing until Bind has succeeded. Created records that
 * _Create was called, so Release hides and destroys the panel before unloading the library. Placed
 * records that the panel has been positioned in this binding. The panel's window is found among
 * the application's top-level widgets by its object name, and ShowBeside positions it only once
 * per binding.
 */
#include "meterpanel.h"

#include "windowframe.h" // ClampToScreens

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include <dlfcn.h>

bool TMeterPanel::Bind(const QString &appFolder, QString &error) {
  // Rebinding first unloads any earlier library and resets Created and Placed.
  Release();
  const QString name = QString::fromLatin1(kLibraryName);
  // RTLD_NOW makes unresolved symbols fail here rather than at the first call. RTLD_LOCAL keeps
  // the library's symbols out of the global namespace.
  void *handle = dlopen((appFolder + name).toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    error = QStringLiteral("Missing library '%1'.\nUpdate or reinstall the software.").arg(name);
    return false;
  }
  auto *create = reinterpret_cast<void (*)(uint8_t)>(dlsym(handle, "_Create"));
  auto *visible = reinterpret_cast<void (*)(uint8_t)>(dlsym(handle, "_Visible"));
  auto *isVisible = reinterpret_cast<uint8_t (*)()>(dlsym(handle, "_IsVisible"));
  auto *update = reinterpret_cast<void (*)(TMultimeterRecord)>(dlsym(handle, "_Update"));
  auto *destroy = reinterpret_cast<void (*)()>(dlsym(handle, "_Destroy"));
  // If any entry point is missing, the handle is closed at once, so a failed Bind leaves nothing
  // loaded.
  if (!create || !visible || !isVisible || !update || !destroy) {
    dlclose(handle);
    error = QStringLiteral("Incorrect library '%1'.\nUpdate or reinstall the software.").arg(name);
    return false;
  }
  Handle = handle;
  CreateFn = create;
  VisibleFn = visible;
  IsVisibleFn = isVisible;
  UpdateFn = update;
  DestroyFn = destroy;
  return true;
}

void TMeterPanel::Create(bool channelB) {
  if (!Handle) return;
  CreateFn(channelB ? 1 : 0);
  Created = true;
}

bool TMeterPanel::IsVisible() const {
  return Handle && IsVisibleFn() != 0;
}

void TMeterPanel::Visible(bool show) {
  if (Handle) VisibleFn(show ? 1 : 0);
}

void TMeterPanel::Update(const TMultimeterRecord &record) {
  if (Handle) UpdateFn(record);
}

void TMeterPanel::Release() {
  // Placed is cleared even when nothing is bound, so the next binding places the panel afresh.
  Placed = false;
  if (!Handle) return;
  // The panel is hidden before it is destroyed, and only when _Create was called.
  if (Created) {
    VisibleFn(0);
    DestroyFn();
    Created = false;
  }
  dlclose(Handle);
  Handle = nullptr;
  CreateFn = nullptr;
  VisibleFn = nullptr;
  IsVisibleFn = nullptr;
  UpdateFn = nullptr;
  DestroyFn = nullptr;
}

// Returns the first top-level widget with the panel's object name, or null before the library has
// created it.
QWidget *TMeterPanel::Window() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == QStringLiteral("pimbraPanel")) return w;
  return nullptr;
}

bool TMeterPanel::Bounds(TRect32 &bounds) const {
  const QWidget *panel = Handle && Placed ? Window() : nullptr;
  if (!panel) return false;
  const QRect g(panel->pos(), panel->size());
  // Right and bottom are left + width and top + height. For example, position (100,50) and size
  // 200×120 give {100,50,300,170}.
  bounds = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
  return true;
}

void TMeterPanel::ShowBeside(const QWidget *owner, const TRect32 &stored) {
  if (!Handle) return;
  QWidget *panel = Window();
  // A stored rectangle counts only with a positive width and height, so the default {} falls
  // through to placing the panel beside the owner.
  if (panel && !Placed && stored.Right > stored.Left && stored.Bottom > stored.Top) {
    // The panel keeps its own size; only the place is taken.
    panel->adjustSize();
    const QRect want(QPoint(stored.Left, stored.Top), panel->size());
    panel->move(ClampToScreens(want).topLeft());
    Placed = true;
  }
  if (panel && owner && !Placed) {
    panel->adjustSize();
    const QRect o = owner->frameGeometry();
    const QScreen *screen = owner->screen();
    const QRect area = screen ? screen->availableGeometry() : o;
    const QSize size = panel->frameGeometry().size();
    int x = o.right() + 8;
    // The panel goes right of the owner with an 8 px gap, and flips to the left when it would pass
    // the screen's right edge. For example, with an owner right edge of 1700, a panel 300 wide and
    // a screen area ending at 1919, x = 1708 would end at 2008, so the panel goes left.
    if (x + size.width() > area.right() + 1) x = o.left() - 8 - size.width();
    // The max() keeps the clamp range valid when the panel is wider than the available area.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    const int y =
        std::clamp(o.top(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    panel->move(x, y);
    Placed = true;
  }
  // Shown even when no panel window was found to place.
  Visible(true);
}
