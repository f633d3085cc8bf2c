#pragma once

/// How the app's own widgets present themselves to assistive technology (screen readers over
/// the desktop's accessibility bus).
namespace Accessibility {

/// Registers the interfaces of the app's own widget classes with Qt; once, after the
/// application object exists. Widgets not named here keep Qt's own interfaces.
void install();

} // namespace Accessibility
