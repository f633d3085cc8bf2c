/*
 * Fills the caller's cell in place, clearing any accessory and image set earlier.
 */
#include "SimpleTextFilledMenuItem.h"

#include "TableViewCell.h"

TableViewCell& SimpleTextFilledMenuItem::getUITableViewCell(TableViewCell& cell) const {
    cell.setText(menuText());
    cell.clearAccessory();
    cell.clearRowImage();
    return cell;
}
