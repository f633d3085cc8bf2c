/*
 * Lets a header name these types in pointers, references and function declarations without
 * including their definitions, which keeps includes light and breaks cycles between headers. Code
 * that creates one, derives from it, reads its members or holds it by value must include the
 * defining header.
 */
#pragma once

// Forward declarations of the UI platform's classes, for headers that only pass them along.

struct CABasicAnimation;
struct IndexPath;
struct UITouch;

class ABAddressBook;
class ABMultiValue;
class ABPeoplePickerNavigationController;
class ABPeoplePickerNavigationControllerDelegate;
class ABPerson;
class CALayer;
class LevelMeterView;
class LoadingSheet;
class ModalOverlay;
class QtRunLoop;
class TableViewCell;
class UIActionSheet;
class UIActionSheetDelegate;
class UIAlertView;
class UIAlertViewDelegate;
class UIApplication;
class UIBarButtonItem;
class UIButton;
class UIControl;
class UIImage;
class UIImageView;
class UILabel;
class UINavigationBar;
class UINavigationController;
class UINavigationItem;
class UIPickerView;
class UIPickerViewDataSource;
class UIPickerViewDelegate;
class UIProgressView;
class UITableView;
class UITableViewCell;
class UITableViewDataSource;
class UITableViewDelegate;
class UITextField;
class UITextFieldDelegate;
class UITextView;
class UIViewController;
class UIWebView;
class UIWindow;
