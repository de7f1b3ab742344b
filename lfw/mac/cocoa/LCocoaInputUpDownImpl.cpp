/*
 * Builds a numeric up-down from a text field and a hand-drawn stepper, and keeps the two in step.
 * The stepper is a GTK drawing area that paints two arrow halves. A press of the first button
 * steps its clamped value once, then repeats after 400 ms and every 80 ms while held, running its
 * action after each step that moved the value. The up-down lays the field and stepper side by
 * side, listens for the field's text-changed and end-of-editing notifications, and converts text
 * to numbers and back through the field's number formatter. fLastValue is what the field falls
 * back to when its text reads as no number; setValue, stepping and committing each update it.
 */
#include "lfw/mac/cocoa/LCocoaInputUpDownImpl.h"

#include "lfw/mac/cocoa/LAssociatedData.h"
#include "lfw/mac/cocoa/LCocoaTextField.h"
#include "lfw/mac/cocoa/LCocoaTextFormatters.h"
#include "lfw/mac/cocoa/LCocoaViewCategory.h"
#include "lfw/mac/cocoa/LCocoaWindow.h"
#include "lfw/mac/cocoa/LKey.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// Layout takes the stepper width plus the gap from the field: a 100-point-wide up-down leaves the
// field 84 points and puts the stepper at x 87.
constexpr double kStepperWidth = 13;
constexpr double kStepperHeight = 22;
constexpr double kGap = 3;

// Feeds the formatter's integer minimum. NaN gives 0, and values beyond the int32 range are pinned
// to its ends, so the cast cannot overflow (1e12 becomes INT32_MAX, 2.7 becomes 2).
int32_t SaturatedInt(double v)
{
    if (std::isnan(v))
        return 0;
    return int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

} // namespace

// --- stepper -----------------------------------------------------------------------------------

LCocoaStepperImpl::LCocoaStepperImpl(const LUiRect& frame)
    : LCocoaControlImpl(frame, nullptr)
{
    SetAnswersEnabled(true);
}

LCocoaStepperImpl::~LCocoaStepperImpl()
{
    // A pending repeat timer holds this object as its data, so the timer is removed before the
    // object goes.
    StopRepeat();
}

void LCocoaStepperImpl::setDoubleValue(double v)
{
    // std::clamp would pass a NaN straight through into fValue, so NaN is taken as the minimum
    // instead.
    if (std::isnan(v))
        v = fMin;
    // The upper bound is never below fMin, which keeps clamp's lo <= hi precondition: with fMin 10
    // and fMax 5, every value becomes 10.
    fValue = std::clamp(v, fMin, std::max(fMin, fMax));
}

void LCocoaStepperImpl::sizeToFit()
{
    // The width is forced to 13 and the height capped at 22; a frame shorter than 22 keeps its
    // height.
    LUiRect f = Frame();
    f.width = kStepperWidth;
    f.height = std::min(f.height, kStepperHeight);
    SetFrame(f);
}

bool LCocoaStepperImpl::step(bool up)
{
    // The negated comparison also rejects a NaN increment, so zero, negative and NaN increments
    // step nothing, and neither does a disabled stepper.
    if (!(fIncrement > 0) || !IsEnabled())
        return false;
    double before = fValue;
    setDoubleValue(fValue + (up ? fIncrement : -fIncrement));
    // At a limit the clamp leaves the value unchanged. No action runs then, and false reports that
    // nothing moved (for example value 59 with the default maximum 59, stepping up).
    if (fValue == before)
        return false;
    if (fAction) {
        // Holds a reference on the view while the action runs, because the action may drop the
        // other references to it.
        LUiRef<LView> hold(this);
        fAction();
    }
    return true;
}

void LCocoaStepperImpl::StopRepeat()
{
    // Removing the source and clearing fPressed together end the repeating and let both halves
    // draw unpressed again.
    if (fRepeat)
        g_source_remove(fRepeat);
    fRepeat = 0;
    fPressed = 0;
}

gboolean LCocoaStepperImpl::OnRepeat(gpointer data)
{
    auto* self = static_cast<LCocoaStepperImpl*>(data);
    // A release between ticks cleared fPressed. The tick then ends itself, and fRepeat is zeroed
    // because this source is already being removed.
    if (!self->fPressed) {
        self->fRepeat = 0;
        return G_SOURCE_REMOVE;
    }
    // fPressed > 0 means the upper half, so every repeat keeps the direction of the original
    // press.
    self->step(self->fPressed > 0);
    // After the first delay, quicker repeats.
    self->fRepeat = g_timeout_add(80, OnRepeat, self);
    // The current source always ends. Repeating goes on through the new 80 ms source stored in
    // fRepeat, which StopRepeat can remove.
    return G_SOURCE_REMOVE;
}

GtkWidget* LCocoaStepperImpl::CreateWidget()
{
    // Everything the stepper shows and does comes from the three handlers below, each given this
    // object as its data.
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(area, "draw",
        G_CALLBACK(+[](GtkWidget* w, cairo_t* cr, gpointer d) -> gboolean {
            auto* self = static_cast<LCocoaStepperImpl*>(d);
            double width = gtk_widget_get_allocated_width(w);
            double height = gtk_widget_get_allocated_height(w);
            GtkStyleContext* sc = gtk_widget_get_style_context(w);
            GdkRGBA fg;
            // Arrows and border use the theme's foreground colour for the widget's current state;
            // a disabled stepper is drawn at 40% of that opacity.
            gtk_style_context_get_color(sc, gtk_style_context_get_state(sc), &fg);
            double alpha = self->IsEnabled() ? 1.0 : 0.4;
            // Two halves with a rounded border and a triangle each.
            cairo_set_line_width(cr, 1);
            // Border and middle divider are drawn at 35% of the arrows' opacity. The half-pixel
            // offsets centre the one-pixel lines on pixel rows and columns.
            cairo_set_source_rgba(cr, fg.red, fg.green, fg.blue, 0.35 * alpha);
            cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
            cairo_move_to(cr, 0.5, height / 2);
            cairo_line_to(cr, width - 0.5, height / 2);
            cairo_stroke(cr);
            for (int half = 0; half < 2; ++half) {
                // Half 0 is the upper half, drawn pressed while fPressed is 1; half 1 is the lower
                // half, drawn pressed while it is -1.
                bool pressed
                    = (half == 0 && self->fPressed > 0) || (half == 1 && self->fPressed < 0);
                double top = half * height / 2;
                if (pressed) {
                    cairo_set_source_rgba(cr, fg.red, fg.green, fg.blue, 0.2);
                    cairo_rectangle(cr, 1, top + 1, width - 2, height / 2 - 2);
                    cairo_fill(cr);
                }
                double cx = width / 2;
                double cy = top + height / 4;
                // The triangle half-width is a quarter of the smaller of the width and half the
                // height. A 13 by 22 stepper gives s = min(13, 11) * 0.25 = 2.75, so each triangle
                // is 5.5 wide and 3.3 high.
                double s = std::min(width, height / 2) * 0.25;
                cairo_set_source_rgba(cr, fg.red, fg.green, fg.blue, alpha);
                // The upper triangle has its apex above the centre; the lower one has it below.
                if (half == 0) {
                    cairo_move_to(cr, cx - s, cy + s * 0.6);
                    cairo_line_to(cr, cx + s, cy + s * 0.6);
                    cairo_line_to(cr, cx, cy - s * 0.6);
                } else {
                    cairo_move_to(cr, cx - s, cy - s * 0.6);
                    cairo_line_to(cr, cx + s, cy - s * 0.6);
                    cairo_line_to(cr, cx, cy + s * 0.6);
                }
                cairo_close_path(cr);
                cairo_fill(cr);
            }
            // FALSE lets any later draw handlers run as well.
            return FALSE;
        }),
        this);
    g_signal_connect(area, "button-press-event",
        G_CALLBACK(+[](GtkWidget* w, GdkEventButton* e, gpointer d) -> gboolean {
            auto* self = static_cast<LCocoaStepperImpl*>(d);
            // Only a single press of the first button on an enabled stepper steps. Double clicks
            // and other buttons are swallowed with TRUE, so GTK does nothing with them either.
            if (e->type != GDK_BUTTON_PRESS || e->button != 1 || !self->IsEnabled())
                return TRUE;
            LUiRef<LView> hold(self);
            // A press that comes while a repeat is still running restarts the repeat from the new
            // half.
            self->StopRepeat();
            // The press's y compared with the middle gives the direction: in a 22-point stepper, y
            // 5 steps up (1) and y 15 steps down (-1).
            self->fPressed = e->y < gtk_widget_get_allocated_height(w) / 2.0 ? 1 : -1;
            gtk_widget_queue_draw(w);
            self->step(self->fPressed > 0);
            // The first step happens at once. fPressed is read again because code run by the
            // step's action may have stopped the repeat; only then is the 400 ms first-repeat
            // timer set.
            if (self->fPressed)
                self->fRepeat = g_timeout_add(400, OnRepeat, self);
            return TRUE;
        }),
        this);
    g_signal_connect(area, "button-release-event",
        G_CALLBACK(+[](GtkWidget* w, GdkEventButton*, gpointer d) -> gboolean {
            auto* self = static_cast<LCocoaStepperImpl*>(d);
            // A release of any button ends the repeating and redraws both halves unpressed.
            self->StopRepeat();
            gtk_widget_queue_draw(w);
            return TRUE;
        }),
        this);
    return area;
}

// --- up-down -----------------------------------------------------------------------------------

LCocoaInputUpDownImpl::LCocoaInputUpDownImpl(const LUiRect& frame, LCocoaWindow* window)
    : LCocoaViewBase(frame, window)
{
    // Both subviews start with the up-down's frame; Layout at the end of the constructor gives
    // them their real places.
    fTextField = new LCocoaTextInputImpl(frame, window);
    fStepper = new LCocoaStepperImpl(frame);
    fStepper->setValueWraps(false);
    // Arrow clicks go through stepperAction, which shows the stepped value in the field.
    fStepper->setAction([this] { stepperAction(); });
    // The field starts with a whole-number formatter and the text 0, which matches fLastValue's
    // initial 0.
    fTextField->setFormatter(std::make_unique<LNumberValueFormatter>());
    fTextField->setText("0");
    AddSubview(fTextField);
    AddSubview(fStepper);
    fTextField->Release();
    fStepper->Release();
    // Both notifications go to one handler, which filters on the sender.
    fChangedObserver = LCocoaAddNotificationObserver(kLCocoaTextInputChanged, OnNotification, this);
    fEndObserver = LCocoaAddNotificationObserver(kLTextDidEndEditing, OnNotification, this);
    Layout();
}

LCocoaInputUpDownImpl::~LCocoaInputUpDownImpl()
{
    // The observers are removed first, so no notification can reach the up-down while it is being
    // torn down.
    LCocoaRemoveNotificationObserver(fChangedObserver);
    LCocoaRemoveNotificationObserver(fEndObserver);
    // The stepper's action captures this, so it is cleared in case the stepper is still held
    // somewhere after the up-down is gone.
    if (fStepper)
        fStepper->setAction(nullptr);
}

void LCocoaInputUpDownImpl::OnNotification(const char* name, LView* object, void* data)
{
    auto* self = static_cast<LCocoaInputUpDownImpl*>(data);
    // The observers receive these names from every sender; only this up-down's own field is
    // handled.
    if (object != self->fTextField)
        return;
    // Only two names are registered, so any name other than text-changed is the end of editing.
    if (std::string(name) == kLCocoaTextInputChanged)
        self->handleTextFieldChanged();
    else
        self->handleEndEditing();
}

void LCocoaInputUpDownImpl::Layout()
{
    // The flag makes a Layout reached again while laying out return at once.
    if (fLayingOut)
        return;
    fLayingOut = true;
    LUiRect b = Bounds();
    // The field first gets the whole bounds and the stepper is sized to fit; then the field is
    // shrunk by the stepper's width and the gap. With bounds 100 by 22, the field ends up 84 wide
    // and the stepper sits at x 87, y 0.
    fTextField->SetFrame(LUiRect { 0, 0, b.width, b.height });
    fStepper->SetFrame(LUiRect { 0, 0, kStepperWidth, b.height });
    fStepper->sizeToFit();
    LUiRect s = fStepper->Frame();
    LUiRect t = fTextField->Frame();
    t.width = std::max(0.0, t.width - (s.width + kGap));
    fTextField->SetFrame(t);
    // A field left no width (the up-down still unplaced, 13 points wide) stays out of the window
    // until it has some: GTK cannot fit an entry's frame and padding into nothing.
    fTextField->SetHidden(t.width <= 0);
    s.x = t.width + kGap;
    // The stepper is centred vertically: in a 30-point-high up-down, the 22-point stepper sits at
    // y 4.
    s.y = (b.height - s.height) * 0.5;
    fStepper->SetFrame(s);
    SetNeedsDisplay();
    fLayingOut = false;
}

void LCocoaInputUpDownImpl::setFrame(const LUiRect& r)
{
    // Lays the subviews out at once, without waiting for FrameDidChange.
    SetFrame(r);
    Layout();
}

void LCocoaInputUpDownImpl::FrameDidChange()
{
    Layout();
}

void LCocoaInputUpDownImpl::setID(int id)
{
    SetTag(id);
    fTextField->setID(id + 1);
}

void LCocoaInputUpDownImpl::setFormatDouble(int fractionDigits)
{
    // A new formatter replaces the current one, so settings made on the old one (such as its
    // minimum) are not carried over. Fraction digits are kept within 0 to 15, so 20 becomes 15.
    auto f = std::make_unique<LNumberValueFormatter>();
    f->setDecimalFormat(true);
    f->setMaximumFractionDigits(std::clamp(fractionDigits, 0, 15));
    fTextField->setFormatter(std::move(f));
}

void LCocoaInputUpDownImpl::setDecimalPlaces(int places)
{
    // Acts only on a number formatter. Zero places switches the field to whole numbers, which Read
    // then truncates.
    if (auto* f = dynamic_cast<LNumberValueFormatter*>(fTextField->formatter())) {
        f->setDecimalFormat(places != 0);
        f->setMaximumFractionDigits(std::clamp(places, 0, 15));
    }
}

void LCocoaInputUpDownImpl::setReadOnly(bool readOnly)
{
    fTextField->setEditable(!readOnly);
}

void LCocoaInputUpDownImpl::setMin(double v)
{
    // A NaN limit is ignored and the old minimum stays.
    if (std::isnan(v))
        return;
    fStepper->setMinValue(v);
    // The formatter takes an int minimum, so the value is saturated and truncated: 2.7 becomes 2.
    if (auto* f = dynamic_cast<LNumberValueFormatter*>(fTextField->formatter()))
        f->setMinimumValue(SaturatedInt(v));
}

double LCocoaInputUpDownImpl::min() const
{
    return fStepper->minValue();
}

void LCocoaInputUpDownImpl::setMax(double v)
{
    if (std::isnan(v))
        return;
    fStepper->setMaxValue(v);
}

double LCocoaInputUpDownImpl::max() const
{
    return fStepper->maxValue();
}

void LCocoaInputUpDownImpl::setStep(double v)
{
    // A NaN step is stored as 0, which both the stepper and the Up and Down keys treat as "do not
    // step".
    fStepper->setIncrement(std::isnan(v) ? 0 : v);
}

double LCocoaInputUpDownImpl::step() const
{
    return fStepper->increment();
}

std::string LCocoaInputUpDownImpl::Format(double v) const
{
    // With a number formatter, the text is its editing string; otherwise %g is used, so 0.1 shows
    // as 0.1 and 1e20 as 1e+20.
    if (auto* f = dynamic_cast<LNumberValueFormatter*>(fTextField->formatter()))
        return f->editingStringForValue(v);
    char s[64];
    snprintf(s, sizeof s, "%g", v);
    return s;
}

double LCocoaInputUpDownImpl::Read(const std::string& text) const
{
    // The result is NaN for text that is no number.
    const double v = LNumberFromFieldText(text);
    // A whole-number field takes the number before a decimal separator.
    auto* f = dynamic_cast<LNumberValueFormatter*>(fTextField->formatter());
    // Truncation applies only to finite numbers in a whole-number field: 12.7 reads as 12 and -3.5
    // as -3, while infinities and NaN pass through unchanged.
    return f && !f->isDecimalFormat() && std::isfinite(v) ? std::trunc(v) : v;
}

void LCocoaInputUpDownImpl::setValue(double v)
{
    if (std::isnan(v))
        return;
    // Keeps the view alive across the command and listener calls below, which may drop references
    // to it.
    LUiRef<LView> hold(this);
    fLastValue = v;
    // A field being edited that already reads as the value keeps the text as typed ("12" stays
    // "12" while the user goes on typing "12.5"); it is written out in the format when editing
    // ends.
    const std::string shown = Format(v);
    const double typed = Read(fTextField->stringValue());
    // The comparison is between formatted strings, not doubles. A focused field whose typed text
    // formats to the same string as the new value is left as typed; any other text is replaced.
    if (!(fTextField->HasFocus() && !std::isnan(typed) && Format(typed) == shown))
        fTextField->setText(shown.c_str());
    // The command of the field's own id is sent even when the text was kept.
    LCocoaView::sendCommand(fTextField, fTextField->Tag(), pWindow);
    // The stepper clamps to its range, so when v lies outside the limits it holds a different
    // number from the one the field shows.
    fStepper->setDoubleValue(v);
    if (pNotify)
        pNotify->EvValueChanged();
}

double LCocoaInputUpDownImpl::value() const
{
    double v = Read(fTextField->stringValue());
    // While the text is no number, the last value set, stepped to or committed stands in.
    return std::isnan(v) ? fLastValue : v;
}

bool LCocoaInputUpDownImpl::hasNumber() const
{
    return !std::isnan(Read(fTextField->stringValue()));
}

void LCocoaInputUpDownImpl::setTextFieldValue(double v)
{
    LUiRef<LView> hold(this);
    // A NaN still replaces the text, but fLastValue keeps its previous value.
    if (!std::isnan(v))
        fLastValue = v;
    fTextField->setText(Format(v).c_str());
    LCocoaView::sendCommand(fTextField, fTextField->Tag(), pWindow);
    if (pNotify)
        pNotify->EvValueChanged();
}

void LCocoaInputUpDownImpl::setStepperValue(double v)
{
    // Only the stepper moves; the field's text is left as it is.
    fStepper->setDoubleValue(v);
    if (pNotify)
        pNotify->EvValueChanged();
}

bool LCocoaInputUpDownImpl::isEnabled() const
{
    // The field's state stands for both subviews, which setEnabled keeps equal.
    return fTextField->IsEnabled();
}

void LCocoaInputUpDownImpl::setEnabled(bool enabled)
{
    fTextField->SetEnabled(enabled);
    fStepper->SetEnabled(enabled);
    // The stepper paints its own disabled look, so an existing widget is redrawn; before its
    // widget exists there is nothing to redraw.
    if (GtkWidget* w = fStepper->ExistingWidget())
        gtk_widget_queue_draw(w);
}

void LCocoaInputUpDownImpl::handleTextFieldChanged()
{
    // Typing moves the stepper along, so the next arrow click steps from the typed number. Text
    // that is no number leaves the stepper where it was.
    double v = Read(fTextField->stringValue());
    if (!std::isnan(v))
        fStepper->setDoubleValue(v);
}

void LCocoaInputUpDownImpl::handleEndEditing()
{
    commitEditing();
}

void LCocoaInputUpDownImpl::commitEditing()
{
    LUiRef<LView> hold(this);
    std::string before = fTextField->stringValue();
    double v = Read(before);
    double lo = fStepper->minValue();
    double hi = std::max(lo, fStepper->maxValue()); // a maximum below the minimum is the minimum
    // A text that is no number gives the field back its last value; a number is clamped.
    double committed = std::isnan(v) ? fLastValue : std::clamp(v, lo, hi);
    if (std::isnan(committed))
        committed = lo;
    // With limits 0 and 59: 75 commits 59, -4 commits 0, and "abc" with a last value of 7 commits
    // 7. The minimum is used only when the last value is NaN as well.
    fLastValue = committed;
    std::string shown = Format(committed);
    // Text that already equals the committed value's formatted string is left alone, so no
    // text-changed command is sent for it.
    if (shown == before)
        return;
    // Text set on the field is reported by the field itself (its text-changed command).
    fTextField->setText(shown.c_str());
    // The stepper follows, so the next arrow click steps from the committed value.
    fStepper->setDoubleValue(committed);
}

void LCocoaInputUpDownImpl::showSteppedValue(double v)
{
    LUiRef<LView> hold(this);
    fLastValue = v;
    // The field reports the text with its text-changed command, as it reports typing. The
    // command of its own id, which tells the owner that the program set the value, is not sent:
    // the owner would drop the report that the step is waiting for.
    fTextField->setText(Format(v).c_str());
    fTextField->setTextChanged(true);
    fStepper->setDoubleValue(v);
    if (pNotify)
        pNotify->EvValueChanged();
}

void LCocoaInputUpDownImpl::stepperAction()
{
    LUiRef<LView> hold(this);
    // A field edited elsewhere gives up the focus to this one first.
    if (!fTextField->HasFocus()) {
        LCocoaView::loseEditControlFocus(this);
        fTextField->MakeFocus();
    }
    // The stepper has already clamped and moved its value; the field now shows that value.
    showSteppedValue(fStepper->doubleValue());
}

bool LCocoaInputUpDownImpl::performKeyEquivalent(const LUiEvent& event)
{
    // Only key presses while the field has the focus are taken; anything else returns false and
    // goes on to other handlers.
    if (event.type != LUiEventType::KeyDown || !fTextField->HasFocus())
        return false;
    // The key as the framework names it: Return (or the keypad's Enter), Down and Up, each
    // without modifiers.
    uint32_t key = LKeyFromRawKeyEvent(event).code;
    switch (key) {
    case 0x24000000:
    case 0x4C000000:
        // A listener takes these keys in place of the commit below; the key counts as handled
        // either way.
        if (pNotify) {
            pNotify->EvReturn();
            return true;
        }
        // Return applies what was typed, as leaving the field does; the field keeps the focus
        // and the window's default button is not pressed.
        fTextField->endEditing();
        return true;
    case 0x7D000000:
    case 0x7E000000: {
        // A zero or NaN step consumes the key without changing anything.
        double s = step();
        if (s == 0 || std::isnan(s))
            return true;
        // Stepped as the arrows beside the field step it, within the range.
        double lo = fStepper->minValue();
        double hi = std::max(lo, fStepper->maxValue());
        // With value 5, step 2 and limits 0 to 6, the key 0x7E000000 gives 7, clamped to 6; the
        // other key gives 3.
        double v = std::clamp(value() + (key == 0x7E000000 ? s : -s), lo, hi);
        // Text that is no number is replaced by the stepped value even when that value equals
        // value() (which then returns fLastValue). A number already at a limit is left as typed.
        if (v != value() || !hasNumber())
            showSteppedValue(v);
        return true;
    }
    default:
        return false;
    }
}
