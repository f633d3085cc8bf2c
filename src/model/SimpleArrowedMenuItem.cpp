/*
 * Fills the caller's cell in place, also clearing a row image set earlier.
 */
#include "SimpleArrowedMenuItem.h"

#include "TableViewCell.h"

TableViewCell& SimpleArrowedMenuItem::getUITableViewCell(TableViewCell& cell) const {
    cell.setAccessoryImageNamed("arrow.png");
    cell.setText(menuText());
    cell.clearRowImage();
    return cell;
}
