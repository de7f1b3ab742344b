#include "app/VTProjectFile.h"

#include "app/VTOverlaySerialise.h"
#include "app/VTPictureEncoder.h"
#include "app/VTProjectXML.h"
#include "app/VTSerialiseTemplateDiscDimensions.h"
#include "app/VTStoredPictures.h"
#include "lfw/gen/LFileSave.h"
#include "lfw/gen/LSha1.h"
#include "lfw/ios/LProcessThread.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

LProcessResult Fail(LProcessInterface& process, const char* text)
{
    process.SetError(text);
    return LProcessResultError;
}

constexpr const char* kNotAProject = "Filen är inte ett Vorantel-projekt.";
// A file that begins as a project of ours but cannot be read to its end.
constexpr const char* kDamagedProject
    = "Projektfilen är skadad eller ofullständig och kan inte öppnas.";

// Chunk ids of the project tree.
enum : uint16_t {
    kProjectChunk = 1,
    kProgramInfoChunk = 1,
    kLayoutChunk = 2,
    kTemplatesChunk = 3,
    kAutoSaveOriginChunk = 4,
    kAutoSaveOriginStampChunk = 5,
    kLegacyColourChunk = 1,
    kIDListChunk = 4,
    kBrushChunk = 6,
    kBrushSolidChunk = 11,
    kBrushGradientChunk = 12,
    kBrushTypeValue = 13,
    kBrushStopChunk = 10,
    kBrushDirectionChunk = 14,
    kBrushTypeChunk = 15,
    kBrushImageChunk = 16,
    kBrushImagePath = 17,
};

uint16_t Channel16(int32_t value)
{
    return uint16_t((value & 0xFF) << 8);
}

// ------------------------------------------------------------------------------------------------
// Brush
// ------------------------------------------------------------------------------------------------

template <class T> void WriteColour(LSDFWriter<T>& writer, const LGuiColorAlpha& c)
{
    writer.WriteInt(1, c.GetRed8());
    writer.WriteInt(2, c.GetGreen8());
    writer.WriteInt(3, c.GetBlue8());
    writer.WriteInt(4, c.alpha);
}

// The children 1-4 of a colour container (for a gradient stop also 5, the position).
template <class T>
LProcessResult ReadBrushColour(LProcessInterface& process, LSDFReader<T>& reader,
    const LSDFChunkInfo<T>& container, LGuiColorAlpha& colour, float* position)
{
    int32_t values[5] = {};
    bool seen[6] = {};
    LSDFReaderChunkIterator<T> it(reader, container);
    while (it.Next()) {
        const uint16_t id = it->GetId();
        if (id == 5 && position) {
            if (!it->ReadFloat(*position) || !VTIsPlausibleLength(*position))
                return Fail(process, "Det gick inte att läsa färgkomponenten.");
        } else if (id >= 1 && id <= 4) {
            if (!it->ReadInt(values[id]))
                return Fail(process, "Det gick inte att läsa färgkomponenten.");
        } else {
            return Fail(process, "Okänt färgformat.");
        }
        seen[id] = true;
    }
    if (!reader.IsGood() || !seen[1] || !seen[2] || !seen[3] || !seen[4] || (position && !seen[5]))
        return Fail(process, "Det gick inte att läsa färg.");
    colour = LGuiColorAlpha(
        Channel16(values[1]), Channel16(values[2]), Channel16(values[3]), uint8_t(values[4]));
    return LProcessResultSuccess;
}

// Container 11: the solid brush's colour.
template <class T>
LProcessResult VTSerialiseSolidBrushFromSDF(LProcessInterface& process, LSDFReader<T>& reader,
    const LSDFChunkInfo<T>& container, LBrushInfo& brush)
{
    return ReadBrushColour(process, reader, container, brush.color, nullptr);
}

// Container 10: one gradient stop, its colour and its position.
template <class T>
LProcessResult VTSerialiseGradientStopFromSDF(LProcessInterface& process, LSDFReader<T>& reader,
    const LSDFChunkInfo<T>& container, LGuiColorAlpha& colour, float& position)
{
    return ReadBrushColour(process, reader, container, colour, &position);
}

template <class T>
LProcessResult VTSerialiseBrushTypeFromSDF(LProcessInterface& process, LSDFReader<T>& reader,
    const LSDFChunkInfo<T>& container, uint32_t& kind)
{
    LSDFReaderChunkIterator<T> it(reader, container);
    while (it.Next()) {
        int32_t value = 0;
        if (!it->ReadInt(value))
            return Fail(process, "Det gick inte att läsa färgkomponenten.");
        if (it->GetId() == kBrushTypeValue) {
            kind = uint32_t(value);
            return LProcessResultSuccess;
        }
    }
    return Fail(process, "Det gick inte att läsa färg.");
}

template <class T>
LProcessResult VTSerialiseGradientDirectionFromSDF(LProcessInterface& process,
    LSDFReader<T>& reader, const LSDFChunkInfo<T>& container, LBrushInfo& brush)
{
    float values[10] = {};
    bool seen[10] = {};
    LSDFReaderChunkIterator<T> it(reader, container);
    while (it.Next()) {
        const uint16_t id = it->GetId();
        if (id < 6 || id > 9)
            return Fail(process, "Okänt färgformat.");
        if (!it->ReadFloat(values[id]) || !VTIsPlausibleLength(values[id]))
            return Fail(process, "Det gick inte att läsa färgkomponenten.");
        seen[id] = true;
    }
    if (!reader.IsGood() || !seen[6] || !seen[7] || !seen[8] || !seen[9])
        return Fail(process, "Det gick inte att läsa färg.");
    for (int i = 0; i < 4; ++i)
        brush.geometry[i] = values[6 + i];
    return LProcessResultSuccess;
}

// At most kLBrushInfoMaxStops stops: the description has no room for more.
template <class T>
LProcessResult VTSerialiseGradientBrushFromSDF(LProcessInterface& process, LSDFReader<T>& reader,
    const LSDFChunkInfo<T>& container, LBrushInfo& brush)
{
    uint32_t stops = 0;
    bool direction = false;
    LSDFReaderChunkIterator<T> it(reader, container);
    while (it.Next()) {
        LProcessResult result = LProcessResultSuccess;
        switch (it->GetId()) {
        case kBrushStopChunk:
            if (stops >= uint32_t(kLBrushInfoMaxStops))
                return Fail(process, "Det gick inte att läsa färg.");
            result = VTSerialiseGradientStopFromSDF(process, reader, it.GetChunk(),
                brush.stopColors[stops], brush.stopPositions[stops]);
            if (result == LProcessResultSuccess)
                ++stops;
            break;
        case kBrushDirectionChunk:
            result = VTSerialiseGradientDirectionFromSDF(process, reader, it.GetChunk(), brush);
            direction = result == LProcessResultSuccess;
            break;
        default:
            return Fail(process, "Okänt färgformat.");
        }
        if (result != LProcessResultSuccess)
            return result;
    }
    if (!reader.IsGood() || stops == 0 || !direction)
        return Fail(process, "Det gick inte att läsa färg.");
    brush.stopCount = stops;
    return LProcessResultSuccess;
}

template <class T>
LProcessResult VTSerialiseImageBackgroundFromSDF(LProcessInterface& process, LSDFReader<T>& reader,
    const LSDFChunkInfo<T>& container, char* path)
{
    LSDFReaderChunkIterator<T> it(reader, container);
    while (it.Next()) {
        if (!it->ReadString(path, kLStringShortSize))
            break;
        if (it->GetId() == kBrushImagePath)
            return LProcessResultSuccess;
    }
    path[0] = '\0';
    return Fail(process, "Det gick inte att läsa sökvägen till bakgrundsbildsfilen.");
}

// ------------------------------------------------------------------------------------------------
// Ids and program information
// ------------------------------------------------------------------------------------------------

template <class T>
LProcessResult VTSerialiseTemplateIDsFromSDF(LProcessInterface& process, LSDFReader<T>& reader,
    const LSDFChunkInfo<T>& container, VTProjectTemplate& design)
{
    size_t count = 0;
    LSDFReaderChunkIterator<T> it(reader, container);
    while (it.Next()) {
        int32_t id = 0;
        if (!it->ReadInt(id))
            return Fail(process, "Det gick inte att läsa mall-ID-listkomponenten.");
        if (it->GetId() != 1)
            return Fail(process, "Okänt mall-ID-format.");
        design.AddMappingToLabelLayoutTemplateID(id);
        ++count;
    }
    if (!reader.IsGood())
        return Fail(process, "Det gick inte att läsa mall-ID-listkomponenten.");
    if (count == 0)
        return Fail(process, "Det gick inte att läsa mall-ID-listan.");
    return LProcessResultSuccess;
}

template <class T>
LProcessResult VTSerialiseProgramInformationFromSDF(
    LProcessInterface& process, LSDFReader<T>& reader, const LSDFChunkInfo<T>& container)
{
    bool version = false, platform = false;
    LSDFReaderChunkIterator<T> it(reader, container);
    while (it.Next()) {
        char value[LSDFReaderChunk<T>::kStringBufferSize];
        if (!it->ReadString(value, sizeof value))
            return Fail(process, "Det gick inte att läsa programinformation.");
        switch (it->GetId()) {
        case 1:
            version = true;
            break;
        case 2:
            platform = true;
            break;
        default:
            return Fail(process, "Okänd programinformation.");
        }
    }
    if (!reader.IsGood())
        return Fail(process, "Det gick inte att läsa programinformation.");
    if (!version || !platform)
        return Fail(process, "Fel läsning av programinformation");
    return LProcessResultSuccess;
}

} // namespace

// ================================================================================================
// Brush
// ================================================================================================

template <class T>
LProcessResult VTSerialiseBrushToSDF(LProcessInterface& process, LSDFWriter<T>& writer,
    const LBrushInfo* brush, const char* backgroundImagePath)
{
    // Writes are not checked one by one: the writer keeps its first failure for the save job.
    (void)process;
    writer.StartContainer(kBrushChunk);
    writer.StartContainer(kBrushTypeChunk);
    writer.WriteInt(kBrushTypeValue, brush ? int32_t(brush->kind) : 0);
    writer.EndContainer(kBrushTypeChunk);
    if (!brush) {
        writer.StartContainer(kBrushImageChunk);
        writer.WriteString(kBrushImagePath, backgroundImagePath ? backgroundImagePath : "");
        writer.EndContainer(kBrushImageChunk);
    } else if (brush->kind == LBrushInfoKindSolid) {
        writer.StartContainer(kBrushSolidChunk);
        WriteColour(writer, brush->color);
        writer.EndContainer(kBrushSolidChunk);
    } else if (brush->kind == LBrushInfoKindLinearGradient
        || brush->kind == LBrushInfoKindRadialGradient) {
        writer.StartContainer(kBrushGradientChunk);
        uint32_t count = std::min<uint32_t>(brush->stopCount, kLBrushInfoMaxStops);
        for (uint32_t i = 0; i < count; ++i) {
            writer.StartContainer(kBrushStopChunk);
            writer.WriteFloat(5, brush->stopPositions[i]);
            WriteColour(writer, brush->stopColors[i]);
            writer.EndContainer(kBrushStopChunk);
        }
        writer.StartContainer(kBrushDirectionChunk);
        for (int i = 0; i < 4; ++i)
            writer.WriteFloat(uint16_t(6 + i), brush->geometry[i]);
        writer.EndContainer(kBrushDirectionChunk);
        writer.EndContainer(kBrushGradientChunk);
    }
    writer.EndContainer(kBrushChunk);
    return LProcessResultSuccess;
}

template <class T>
LProcessResult VTSerialiseBrushFromSDF(LProcessInterface& process, LSDFReader<T>& reader,
    const LSDFChunkInfo<T>& container, LPtr<LBrushInfo>& brush, char* backgroundImagePath)
{
    LPtr<LBrushInfo> read(new LBrushInfo);
    read->kind = LBrushInfoKindNone;
    read->color = LGuiColorAlpha(0, 0, 0, 255);
    bool image = false;
    LSDFReaderChunkIterator<T> it(reader, container);
    while (it.Next()) {
        LProcessResult result = LProcessResultSuccess;
        switch (it->GetId()) {
        case kBrushTypeChunk:
            result = VTSerialiseBrushTypeFromSDF(process, reader, it.GetChunk(), read->kind);
            break;
        case kBrushSolidChunk:
            result = VTSerialiseSolidBrushFromSDF(process, reader, it.GetChunk(), *read);
            break;
        case kBrushGradientChunk:
            if (read->kind == LBrushInfoKindLinearGradient
                || read->kind == LBrushInfoKindRadialGradient)
                result = VTSerialiseGradientBrushFromSDF(process, reader, it.GetChunk(), *read);
            break;
        case kBrushImageChunk:
            result = VTSerialiseImageBackgroundFromSDF(
                process, reader, it.GetChunk(), backgroundImagePath);
            image = result == LProcessResultSuccess;
            break;
        default:
            return Fail(process, "Okänt färgformat.");
        }
        if (result != LProcessResultSuccess)
            return result;
    }
    if (!reader.IsGood())
        return Fail(process, "Det gick inte att läsa färg.");
    if (image)
        brush.Reset();
    else
        brush = std::move(read);
    return LProcessResultSuccess;
}

// ================================================================================================
// Designs
// ================================================================================================

namespace {

// A snapshot made a slice at a time (VTProjectMakeSnapshot): asked before each design and each
// overlay whether to stop there. Null for every other writing of a project.
thread_local const std::function<bool()>* tBetweenSteps = nullptr;

bool StopBetweenSteps()
{
    return tBetweenSteps && (*tBetweenSteps)();
}

} // namespace

template <class T>
LProcessResult VTSerialiseProjectTemplateToSDF(
    LProcessInterface& process, LSDFWriter<T>& writer, const VTProjectTemplate& design)
{
    LProcessResult brush = VTSerialiseBrushToSDF(
        process, writer, design.backgroundBrush.Get(), design.backgroundImagePath);
    if (brush != LProcessResultSuccess)
        return brush;
    for (const VTOverlay* overlay = design.first; overlay; overlay = overlay->next) {
        if (StopBetweenSteps())
            return LProcessResultStopped;
        uint16_t id = VTOverlayChunkID(overlay->GetType());
        if (id == 0)
            return Fail(process, "Ogiltig överlagringstyp.");
        writer.StartContainer(id);
        LProcessResult result = VTSerialiseOverlayToSDF(process, writer, *overlay);
        if (result != LProcessResultSuccess)
            return result;
        writer.EndContainer(id);
    }
    writer.StartContainer(kIDListChunk);
    for (const VTLabelLayoutTemplateID& mapped : design.mappedIDs)
        writer.WriteInt(1, mapped.id);
    writer.EndContainer(kIDListChunk);
    if (design.format == VTTemplateFormatDisc) {
        if (auto* disc = dynamic_cast<const VTTemplateDataDiscCDDVDStandard*>(design.data.Get())) {
            LProcessInterfaceSubProcess sub(process, 0, 1);
            VTSerialiseTemplateDiscDimensionsToSDF(sub, writer, *disc);
        }
    }
    process.SetProgress(1.0);
    return LProcessResultSuccess;
}

template <class T>
LProcessResult VTSerialiseProjectTemplateFromSDF(LProcessInterface& process, LSDFReader<T>& reader,
    const LSDFChunkInfo<T>& container, VTProjectTemplate& design, LParallelJobs* reads)
{
    bool haveIDs = false, haveBrush = false, haveDisc = false;
    LSDFReaderChunkIterator<T> it(reader, container);
    while (it.Next()) {
        if (process.IsToStop())
            return LProcessResultStopped;
        LProcessResult result = LProcessResultSuccess;
        const uint16_t id = it->GetId();
        switch (id) {
        case kLegacyColourChunk: {
            LPFB8G8R8A8 colour { 0, 0, 0, 255 };
            result = VTSerialiseColourFromSDF(process, reader, it.GetChunk(), colour);
            if (result == LProcessResultSuccess) {
                auto* brush = new LBrushInfo;
                brush->kind = LBrushInfoKindSolid;
                brush->color = LGuiColorAlpha(uint16_t(colour.r << 8), uint16_t(colour.g << 8),
                    uint16_t(colour.b << 8), colour.a);
                design.backgroundBrush.Reset(brush);
                haveBrush = true;
            }
            break;
        }
        case kBrushChunk:
            result = VTSerialiseBrushFromSDF(
                process, reader, it.GetChunk(), design.backgroundBrush, design.backgroundImagePath);
            haveBrush = result == LProcessResultSuccess;
            break;
        case 2:
        case 3:
        case 7:
        case 8:
        case 9: {
            VTOverlay* overlay = VTOverlayCreateForChunkID(id);
            result = VTSerialiseOverlayFromSDF(process, reader, it.GetChunk(), *overlay, reads);
            if (result != LProcessResultSuccess) {
                delete overlay;
                return result;
            }
            overlay->AddNotifyee(design);
            design.AddItem(overlay, true);
            break;
        }
        case kIDListChunk:
            result = VTSerialiseTemplateIDsFromSDF(process, reader, it.GetChunk(), design);
            haveIDs = result == LProcessResultSuccess;
            break;
        case kVTDiscDimensionsChunk: {
            auto* disc = dynamic_cast<VTTemplateDataDiscCDDVDStandard*>(design.data.Get());
            if (design.format != VTTemplateFormatDisc || !disc)
                return Fail(process, "Det gick inte att läsa mallskivans dimensioner.");
            result
                = VTSerialiseTemplateDiscDimensionsFromSDF(process, reader, it.GetChunk(), *disc);
            haveDisc = result == LProcessResultSuccess;
            break;
        }
        default:
            break;
        }
        if (result != LProcessResultSuccess)
            return result;
    }
    if (!reader.IsGood() || !haveIDs || !haveBrush
        || (design.format == VTTemplateFormatDisc && !haveDisc))
        return Fail(process, "Det gick inte att läsa projektmallen.");
    return LProcessResultSuccess;
}

// ================================================================================================
// Project
// ================================================================================================

template <class T>
LProcessResult VTSerialiseProjectToSDF(
    LProcessInterface& process, LSDFWriter<T>& writer, VTProject& project)
{
    writer.StartContainer(kProgramInfoChunk);
    writer.WriteString(1, kVTProjectProgramVersion);
    writer.WriteString(2, kVTProjectPlatform);
    writer.EndContainer(kProgramInfoChunk);
    VTLabelLayout* layout = project.GetLabelLayout();
    // The reader refuses a project without a layout, so none is written.
    if (!layout)
        return Fail(process, "Projektet saknar etikettlayout.");
    {
        LProcessInterfaceSubProcess sub(process, 0, 0.25);
        writer.StartContainer(kLayoutChunk);
        LProcessResult result = layout->SerialiseToSDF(sub, writer);
        if (result != LProcessResultSuccess)
            return result;
        writer.EndContainer(kLayoutChunk);
    }
    if (process.IsToStop())
        return LProcessResultStopped;
    writer.StartContainer(kTemplatesChunk);
    const size_t count = project.templates.GetCount();
    size_t index = 0;
    for (const VTProjectTemplate& design : project.templates) {
        if (process.IsToStop() || StopBetweenSteps())
            return LProcessResultStopped;
        const uint16_t id = design.format >= 0 && design.format < kVTTemplateFormatCount
            ? uint16_t(design.format + 1)
            : 0;
        double share = 0.75 / double(count);
        LProcessInterfaceSubProcess sub(process, 0.25 + share * double(index), share);
        writer.StartContainer(id);
        LProcessResult result = VTSerialiseProjectTemplateToSDF(sub, writer, design);
        if (result != LProcessResultSuccess)
            return result;
        writer.EndContainer(id);
        ++index;
    }
    writer.EndContainer(kTemplatesChunk);
    process.SetProgress(1.0);
    return LProcessResultSuccess;
}

template <class T>
LProcessResult VTSerialiseProjectFromSDF(LProcessInterface& process, LSDFReader<T>& reader,
    const LSDFChunkInfo<T>& container, VTProject& project, LParallelJobs* reads)
{
    process.SetProgressIndeterminateOn();
    LSDFReaderChunkIterator<T> it(reader, container);
    while (it.Next()) {
        if (process.IsToStop())
            return LProcessResultStopped;
        LProcessResult result = LProcessResultSuccess;
        switch (it->GetId()) {
        case kProgramInfoChunk: {
            LProcessInterfaceSubProcess sub(process, 0, 1);
            result = VTSerialiseProgramInformationFromSDF(sub, reader, it.GetChunk());
            break;
        }
        case kLayoutChunk: {
            LPtr<VTLabelLayout> layout(new VTLabelLayout);
            result = layout->SerialiseFromSDF(process, reader, it.GetChunk());
            // The project owns the layout read so far even when it failed (it is partly filled).
            project.layout = std::move(layout);
            break;
        }
        case kTemplatesChunk: {
            LSDFReaderChunkIterator<T> designs(reader, it.GetChunk());
            while (designs.Next()) {
                if (process.IsToStop())
                    return LProcessResultStopped;
                const uint16_t id = designs->GetId();
                if (id < 1 || id > kVTTemplateFormatCount)
                    continue;
                auto* design = new VTProjectTemplate(VTTemplateFormat(id - 1));
                result = VTSerialiseProjectTemplateFromSDF(
                    process, reader, designs.GetChunk(), *design, reads);
                if (result != LProcessResultSuccess) {
                    delete design;
                    return result;
                }
                project.AppendTemplate(design);
            }
            break;
        }
        default:
            break;
        }
        if (result != LProcessResultSuccess)
            return result;
    }
    if (!reader.IsGood())
        return Fail(process, kDamagedProject);
    // A project says where its designs are printed; one without a layout is damaged.
    if (!project.GetLabelLayout())
        return Fail(process, "Det gick inte att läsa etikettlayouten.");
    return LProcessResultSuccess;
}

// ================================================================================================
// Whole files
// ================================================================================================

namespace {

// A file identity may end in the digest of the file's bytes, after this mark (VTProject.h).
constexpr char kDigestMark = '=';

// The identity as VTProjectFileIdentity gives it, without the digest.
std::string WithoutDigest(const std::string& identity)
{
    return identity.substr(0, identity.find(kDigestMark));
}

// An identity's modification time is followed by its change time, after this mark.
constexpr char kChangeTimeMark = '/';

// When the project's file was written as the project last matched it: the modification time its
// file identity holds, in VTProjectFileStamp's form (kVTProjectFileWrittenSince as it stands,
// which no file's stamp equals); "" when it had no file.
std::string MatchedFileStamp(const VTProject& project)
{
    std::string identity = WithoutDigest(project.fileIdentity);
    identity = identity.substr(0, identity.find(kChangeTimeMark));
    const size_t colon = identity.rfind(':');
    return colon == std::string::npos ? identity : identity.substr(colon + 1);
}

} // namespace

template <class S>
LProcessResult VTProjectWriteSDF(
    LProcessInterface& process, S& stream, VTProject& project, const char* origin)
{
    LSDFWriter<S> writer;
    if (!writer.Open(stream, kVTProjectFileType, kVTProjectFileVersion))
        return Fail(process, "Det gick inte att öppna filen.");
    if (!writer.StartContainer(kProjectChunk))
        return Fail(process, "Det gick inte att starta projektdata.");
    // An autosave names the project it was made of, and when that project's file was written
    // as the work last matched it, first, where they are found without reading the rest; readers
    // that do not know the chunks pass over them.
    if (origin && *origin) {
        writer.WriteString(kAutoSaveOriginChunk, origin);
        const std::string stamp = MatchedFileStamp(project);
        if (!stamp.empty())
            writer.WriteString(kAutoSaveOriginStampChunk, stamp.c_str());
    }
    LProcessResult result = VTSerialiseProjectToSDF(process, writer, project);
    if (result != LProcessResultSuccess)
        return result;
    if (!writer.EndContainer(kProjectChunk))
        return Fail(process, "Det gick inte att avsluta projektdata.");
    if (!writer.Close())
        return Fail(process, "Det gick inte att stänga filen.");
    return LProcessResultSuccess;
}

namespace {

// Holds what the reading reports through SetError (its warnings, its error), so that the caller
// can tell a damaged file of ours from a stranger before anything is shown; everything else goes
// through at once.
class HeldErrorProcess : public LProcessInterfaceNested {
public:
    using LProcessInterfaceNested::LProcessInterfaceNested;
    void SetError(const char* text) override { held.emplace_back(text ? text : ""); }
    void SetStatus(const char* text, int level) override { m_parent->SetStatus(text, level); }
    void SetProgress(double fraction) override { m_parent->SetProgress(fraction); }
    void SetProgressIndeterminateOn() override { m_parent->SetProgressIndeterminateOn(); }
    void SetProgressIndeterminateOff() override { m_parent->SetProgressIndeterminateOff(); }
    // Passes on what was held, in order.
    void Release()
    {
        for (const std::string& text : held)
            m_parent->SetError(text.c_str());
        held.clear();
    }
    std::vector<std::string> held;
};

} // namespace

template <class S>
LProcessResult VTProjectReadSDF(LProcessInterface& process, S& stream, VTProject& project)
{
    LSDFReader<S> reader;
    if (!reader.Open(stream, kVTProjectFileType))
        return Fail(process, reader.StartsAsFileType() ? kDamagedProject : kNotAProject);
    if (reader.GetFileVersion() > kVTProjectFileVersion)
        return Fail(process, "Det här projektet sparades med en nyare version av Vorantel.");
    LSDFReaderChunkIterator<S> it(reader);
    if (!it.Next() || it->GetId() != kProjectChunk || !it->IsContainer())
        return Fail(process, reader.IsGood() ? kNotAProject : kDamagedProject);
    HeldErrorProcess reading(process);
    // The pictures are read side by side on workers while the rest of the file is read here; the
    // stream stays open until they are done.
    LParallelJobs reads(kVTPictureReadersName);
    LProcessResult result
        = VTSerialiseProjectFromSDF(reading, reader, it.GetChunk(), project, &reads);
    if (result == LProcessResultSuccess) {
        reading.SetProgressIndeterminateOff();
        result = reads.Finish(reading);
    } else {
        reads.Stop();
    }
    if (result == LProcessResultError && !reader.IsGood()) {
        // A file of ours that could not be read to its end (cut off, or lengths that lead past
        // it) is damaged, whatever part of it failed first.
        process.SetError(kDamagedProject);
        return result;
    }
    reading.Release();
    return result;
}

#define VT_PROJECT_STREAMS(Out, In)                                                                \
    template LProcessResult VTProjectWriteSDF(LProcessInterface&, Out&, VTProject&, const char*);  \
    template LProcessResult VTProjectReadSDF(LProcessInterface&, In&, VTProject&);                 \
    template LProcessResult VTSerialiseProjectToSDF(                                               \
        LProcessInterface&, LSDFWriter<Out>&, VTProject&);                                         \
    template LProcessResult VTSerialiseProjectFromSDF(LProcessInterface&, LSDFReader<In>&,         \
        const LSDFChunkInfo<In>&, VTProject&, LParallelJobs*);                                     \
    template LProcessResult VTSerialiseProjectTemplateToSDF(                                       \
        LProcessInterface&, LSDFWriter<Out>&, const VTProjectTemplate&);                           \
    template LProcessResult VTSerialiseProjectTemplateFromSDF(LProcessInterface&, LSDFReader<In>&, \
        const LSDFChunkInfo<In>&, VTProjectTemplate&, LParallelJobs*);                             \
    template LProcessResult VTSerialiseBrushToSDF(                                                 \
        LProcessInterface&, LSDFWriter<Out>&, const LBrushInfo*, const char*);                     \
    template LProcessResult VTSerialiseBrushFromSDF(                                               \
        LProcessInterface&, LSDFReader<In>&, const LSDFChunkInfo<In>&, LPtr<LBrushInfo>&, char*);

VT_PROJECT_STREAMS(LOutputStreamFile, LInputStreamFile)
VT_PROJECT_STREAMS(LOutputStreamByteArray, LInputStreamBuffer)

#undef VT_PROJECT_STREAMS

// A save's snapshot.
template LProcessResult VTProjectWriteSDF(
    LProcessInterface&, LOutputStreamPieces&, VTProject&, const char*);

namespace {

// The digest of bytes as a file identity ends in: SHA-1, 40 hexadecimal digits.
class BytesDigest {
public:
    void Add(const void* data, size_t length) { sha.Update(data, length); }
    std::string Get()
    {
        uint32_t words[5];
        if (!sha.GetDigest(words))
            return "";
        char hex[41];
        for (int i = 0; i < 5; ++i)
            std::snprintf(hex + 8 * i, 9, "%08x", static_cast<unsigned>(words[i]));
        return hex;
    }

private:
    LSha1 sha;
};

// The digest of the size bytes of an open file from its start, read where the job runs (a
// worker); "" when they cannot all be read.
struct FileDigest {
    int fd = -1;
    uint64_t size = 0;
    std::string digest;
};

LProcessResult Process(LProcessInterface& process, FileDigest& job)
{
    job.digest.clear();
    BytesDigest digest;
    // Large reads: on a share each read may ask for the file's attributes first. Without the
    // memory for them there is no digest, and the file is told apart as before.
    std::vector<unsigned char> buffer;
    try {
        buffer.resize(size_t(std::min<uint64_t>(job.size, 16 << 20)));
    } catch (const std::bad_alloc&) {
        return LProcessResultSuccess;
    }
    for (uint64_t at = 0; at < job.size;) {
        if (process.IsToStop())
            return LProcessResultStopped;
        const size_t n = size_t(std::min<uint64_t>(buffer.size(), job.size - at));
        const ssize_t got = ::pread(job.fd, buffer.data(), n, off_t(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return LProcessResultSuccess;
        digest.Add(buffer.data(), size_t(got));
        at += uint64_t(got);
    }
    job.digest = digest.Get();
    return LProcessResultSuccess;
}

// "<device>:<inode>:<size>:<modification time>/<change time>". The change time is the one no
// program can put back: a file written in place with its size and modification time put back
// (touch -r) still tells itself apart by it.
std::string IdentityOf(const struct stat& st)
{
    char identity[128];
    std::snprintf(identity, sizeof identity, "%llu:%llu:%lld:%lld.%09ld%c%lld.%09ld",
        static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
        static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
        static_cast<long>(st.st_mtim.tv_nsec), kChangeTimeMark,
        static_cast<long long>(st.st_ctim.tv_sec), static_cast<long>(st.st_ctim.tv_nsec));
    return identity;
}

} // namespace

std::string VTProjectFileIdentity(const char* path)
{
    struct stat st { };
    if (!path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return "";
    return IdentityOf(st);
}

bool VTProjectFileChangedOnDisk(const VTProject& project)
{
    return VTProjectFileChangedOnDisk(project.GetPath(), project.fileIdentity);
}

bool VTProjectFileChangedOnDisk(const std::string& path, const std::string& identity)
{
    const std::string now = VTProjectFileIdentity(path.c_str());
    return !now.empty() && now != WithoutDigest(identity);
}

namespace {

// The fields of an identity: device, inode, size and modification time, change time and digest
// ("" for each it lacks).
struct IdentityParts {
    std::string device, inode, sizeAndTime, changeTime, digest;
};

IdentityParts PartsOf(const std::string& identity)
{
    IdentityParts parts;
    const size_t mark = identity.find(kDigestMark);
    if (mark != std::string::npos)
        parts.digest = identity.substr(mark + 1);
    std::string plain = identity.substr(0, mark);
    const size_t change = plain.find(kChangeTimeMark);
    if (change != std::string::npos) {
        parts.changeTime = plain.substr(change + 1);
        plain.resize(change);
    }
    const size_t first = plain.find(':');
    const size_t second = first == std::string::npos ? first : plain.find(':', first + 1);
    if (second == std::string::npos)
        return parts;
    parts.device = plain.substr(0, first);
    parts.inode = plain.substr(first + 1, second - first - 1);
    parts.sizeAndTime = plain.substr(second + 1);
    return parts;
}

// Whether the file of identity now may be the one of the identity the project holds, so that
// its bytes tell: the same size and modification time, the digest of the bytes the project
// matched known to compare with, and the file told apart only
// - by where it is mounted: another device, the inode number kept or not (some file systems
//   give them anew at each mount), as a disk taken out and put back or a share mounted again
//   leaves it; or
// - by its change time: the same device and inode, as a change of its mode or owner, a link
//   made to it, or another program's write with the time put back leave it.
bool BytesTell(const std::string& now, const std::string& held)
{
    const IdentityParts a = PartsOf(now), b = PartsOf(held);
    if (a.device.empty() || b.device.empty() || a.sizeAndTime != b.sizeAndTime
        || b.digest.size() != 40)
        return false;
    if (a.device != b.device)
        return true;
    return a.inode == b.inode && a.changeTime != b.changeTime;
}

} // namespace

bool VTProjectFileBytesTell(const VTProject& project)
{
    return VTProjectFileBytesTell(project.GetPath(), project.fileIdentity);
}

bool VTProjectFileBytesTell(const std::string& path, const std::string& identity)
{
    return BytesTell(VTProjectFileIdentity(path.c_str()), identity);
}

LProcessResult Process(LProcessInterface& process, VTProjectFileCompare& job)
{
    job.same = false;
    char file[kLPathSize];
    LFile::_GetFileFromPath(file, job.path.c_str());
    process.SetStatusF(0, "Sparar %s", file);
    const int fd = ::open(job.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return LProcessResultSuccess;
    struct stat before {
    }, after {};
    LProcessResult result = LProcessResultSuccess;
    if (::fstat(fd, &before) == 0 && S_ISREG(before.st_mode)
        && BytesTell(IdentityOf(before), job.identity)) {
        FileDigest digest { fd, uint64_t(before.st_size), {} };
        result = Process(process, digest);
        // Read whole, unchanged meanwhile, and the very bytes.
        if (result == LProcessResultSuccess && !digest.digest.empty() && ::fstat(fd, &after) == 0
            && IdentityOf(after) == IdentityOf(before)
            && digest.digest == PartsOf(job.identity).digest) {
            job.same = true;
            job.identity = IdentityOf(after) + kDigestMark + digest.digest;
        }
    }
    ::close(fd);
    return result;
}

LProcessResult Process(LProcessInterface& process, VTProjectFileChangeCheck& job)
{
    job.identity.clear();
    job.changed = VTProjectFileChangedOnDisk(job.path, job.known);
    if (!job.changed || !VTProjectFileBytesTell(job.path, job.known))
        return LProcessResultSuccess;
    VTProjectFileCompare compare { job.path, job.known };
    const LProcessResult result = Process(process, compare);
    if (result != LProcessResultSuccess)
        return result;
    if (compare.same) {
        job.changed = false;
        job.identity = compare.identity;
    }
    return LProcessResultSuccess;
}

std::string VTProjectFileStamp(const char* path)
{
    struct stat st { };
    if (!path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return "";
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%lld.%09ld", static_cast<long long>(st.st_mtim.tv_sec),
        static_cast<long>(st.st_mtim.tv_nsec));
    return stamp;
}

std::string VTProjectReadAutoSaveOrigin(const char* path, std::string* stamp)
{
    if (stamp)
        stamp->clear();
    LInputStreamFile stream;
    if (!path || !stream.Open(path))
        return "";
    LSDFReader<LInputStreamFile> reader;
    if (!reader.Open(stream, kVTProjectFileType))
        return "";
    LSDFReaderChunkIterator<LInputStreamFile> it(reader);
    if (!it.Next() || it->GetId() != kProjectChunk || !it->IsContainer())
        return "";
    std::string origin;
    LSDFReaderChunkIterator<LInputStreamFile> children(reader, it.GetChunk());
    while (children.Next()) {
        const uint16_t id = children->GetId();
        if (id != kAutoSaveOriginChunk && id != kAutoSaveOriginStampChunk)
            continue;
        LStringLongTemplate<char> value;
        if (!children->ReadString(value))
            return "";
        if (id == kAutoSaveOriginChunk)
            origin = value.c_str();
        else if (stamp)
            *stamp = value.c_str();
    }
    return origin;
}

namespace {

// Where the project's own chunks begin in a project file (after an autosave's chunks 4 and 5),
// and the file's size; false when it is no project file.
bool ProjectBodyStart(const char* path, uint64_t& start, uint64_t& size)
{
    LInputStreamFile stream;
    if (!path || !stream.Open(path))
        return false;
    LSDFReader<LInputStreamFile> reader;
    if (!reader.Open(stream, kVTProjectFileType))
        return false;
    LSDFReaderChunkIterator<LInputStreamFile> it(reader);
    if (!it.Next() || it->GetId() != kProjectChunk || !it->IsContainer())
        return false;
    start = it->GetDataEnd();
    LSDFReaderChunkIterator<LInputStreamFile> children(reader, it.GetChunk());
    while (children.Next()) {
        const uint16_t id = children->GetId();
        if (id != kAutoSaveOriginChunk && id != kAutoSaveOriginStampChunk) {
            start = children->dataStart - kLSDFChunkHeaderSize;
            break;
        }
    }
    size = stream.GetSize();
    return reader.IsGood() && start <= size;
}

// Whether length bytes of file a from offset fromA are those of file b from offset fromB.
bool SameBytes(const char* a, uint64_t fromA, const char* b, uint64_t fromB, uint64_t length)
{
    std::FILE* first = std::fopen(a, "rb");
    std::FILE* second = first ? std::fopen(b, "rb") : nullptr;
    bool same = second && fseeko(first, off_t(fromA), SEEK_SET) == 0
        && fseeko(second, off_t(fromB), SEEK_SET) == 0;
    std::vector<char> one(1 << 16), two(1 << 16);
    while (same && length > 0) {
        const size_t n = size_t(std::min<uint64_t>(length, one.size()));
        same = std::fread(one.data(), 1, n, first) == n && std::fread(two.data(), 1, n, second) == n
            && std::memcmp(one.data(), two.data(), n) == 0;
        length -= n;
    }
    if (second)
        std::fclose(second);
    if (first)
        std::fclose(first);
    return same;
}

} // namespace

bool VTProjectFileHoldsAutoSave(const char* project, const char* autosave)
{
    uint64_t projectStart = 0, projectSize = 0, autosaveStart = 0, autosaveSize = 0;
    if (!ProjectBodyStart(project, projectStart, projectSize)
        || !ProjectBodyStart(autosave, autosaveStart, autosaveSize)
        || projectSize - projectStart != autosaveSize - autosaveStart)
        return false;
    // The file headers (the version among them), then everything after the autosave's chunks:
    // the containers' lengths differ by those chunks alone.
    return SameBytes(project, 0, autosave, 0, kLSDFFileHeaderSize)
        && SameBytes(project, projectStart, autosave, autosaveStart, projectSize - projectStart);
}

// ================================================================================================
// Jobs
// ================================================================================================

std::vector<LCountedPtr<VTCountableImageBuffer>> VTProjectPicturesToEncode(VTProject& project)
{
    std::vector<LCountedPtr<VTCountableImageBuffer>> pictures;
    for (const VTProjectTemplate& design : project.templates) {
        for (const VTOverlay* overlay = design.first; overlay; overlay = overlay->next) {
            const VTOverlayImage* image = VTOverlayAsImage(overlay);
            // Undo steps and copies share pictures: each is encoded once.
            if (!image || !image->HasValidImage() || image->GetImage().GetEncodedPNG()
                || std::any_of(pictures.begin(), pictures.end(),
                    [&](const auto& p) { return p.get() == image->image.get(); }))
                continue;
            pictures.push_back(image->image);
        }
    }
    return pictures;
}

LProcessResult Process(LProcessInterface& process, VTProjectEncodePictures& job)
{
    return VTPictureEncoder::EncodeAll(process, job.pictures, job.workers);
}

LProcessResult VTProjectMakeSnapshot(LProcessInterface& process, VTProject& project,
    VTProjectSnapshot& snapshot, const char* origin, const std::function<bool()>& between)
{
    snapshot.reset();
    auto pieces = std::make_shared<LOutputStreamPieces>();
    const std::function<bool()>* outer = tBetweenSteps;
    tBetweenSteps = between ? &between : nullptr;
    LProcessResult result = VTProjectWriteSDF(process, *pieces, project, origin);
    tBetweenSteps = outer;
    if (result == LProcessResultSuccess && !pieces->IsGood())
        return Fail(process, "Det gick inte att skriva filen.");
    if (result == LProcessResultSuccess)
        snapshot = std::move(pieces);
    return result;
}

LProcessResult Process(LProcessInterface& process, VTProjectWriteSnapshot& job)
{
    // The temporary file lies beside the target; it is removed on every path but success. A
    // refusal or a full disk is told with its reason in place of the generic text.
    LFileSave save;
    LFileSaveProcess saving(process, save);
    if (!job.snapshot)
        return Fail(process, "Det gick inte att skriva filen.");
    if (!save.Begin(job.path.c_str()))
        return Fail(saving, "Det gick inte att skapa filen.");
    const double size = double(std::max<uint64_t>(job.snapshot->GetSize(), 1));
    uint64_t done = 0;
    constexpr size_t kStep = 4 << 20;
    std::optional<BytesDigest> digest;
    if (job.digest)
        digest.emplace();
    for (const LOutputStreamPieces::Piece& piece : job.snapshot->GetPieces()) {
        for (size_t at = 0; at < piece.size; at += kStep) {
            if (process.IsToStop()) {
                save.Discard();
                return LProcessResultStopped;
            }
            process.SetProgress(double(done) / size);
            const size_t n = std::min(kStep, piece.size - at);
            if (!save.GetStream().Write(piece.data + at, n)) {
                save.Discard();
                return Fail(saving, "Det gick inte att skriva filen.");
            }
            if (digest)
                digest->Add(piece.data + at, n);
            done += n;
        }
    }
    if (!save.Commit())
        return Fail(saving, "Det gick inte att flytta filen.");
    if (digest)
        *job.digest = digest->Get();
    // The digest belongs to the file that stands there when it has the size written.
    struct stat st { };
    const bool file = ::stat(job.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    job.identity = file ? IdentityOf(st) : "";
    if (file && digest && uint64_t(st.st_size) == done)
        job.identity += kDigestMark + *job.digest;
    process.SetProgress(1.0);
    return LProcessResultSuccess;
}

LProcessResult Process(LProcessInterface& process, VTProjectWriteAtOnce& job)
{
    LFileSave save;
    LFileSaveProcess saving(process, save);
    if (!job.project)
        return Fail(process, "Det gick inte att skriva filen.");
    if (!save.Begin(job.path.c_str()))
        return Fail(saving, "Det gick inte att skapa filen.");
    // The pictures without bytes are stored, made on threads of their own as the file is written;
    // the encoder's workers stand aside meanwhile.
    VTPictureEncoder::Held encoderAside;
    VTStoredPictures stored(*job.project, save.GetStream().GetDescriptor());
    VTStoredPictures::Here storing(stored);
    const LProcessResult result = VTProjectWriteSDF(
        saving, save.GetStream(), *job.project, job.origin.empty() ? nullptr : job.origin.c_str());
    if (result != LProcessResultSuccess) {
        save.Discard();
        return result;
    }
    if (!save.GetStream().IsGood()) {
        save.Discard();
        return Fail(saving, "Det gick inte att skriva filen.");
    }
    if (!save.Commit())
        return Fail(saving, "Det gick inte att flytta filen.");
    return LProcessResultSuccess;
}

LProcessResult Process(LProcessInterface& process, VTProjectSave& job)
{
    char file[kLPathSize];
    LFile::_GetFileFromPath(file, job.path);
    process.SetStatusF(0, "Sparar %s", file);
    if (!job.project)
        return Fail(process, "Det gick inte att skapa filen.");
    // 1. The pictures not encoded yet (most were, when they came in), on a worker; they are most
    // of the work when there are any.
    VTProjectEncodePictures encode { VTProjectPicturesToEncode(*job.project) };
    const double encoding = encode.pictures.empty() ? 0 : 0.8;
    if (!encode.pictures.empty()) {
        LProcessInterfaceSubProcess sub(process, 0, encoding);
        LProcessThreadData<VTProjectEncodePictures> worker(encode);
        LProcessResult result = Process(sub, worker);
        if (result != LProcessResultSuccess)
            return result;
    }
    // 2. The snapshot, here: it reads the project, and shares the pictures' bytes.
    VTProjectSnapshot snapshot;
    {
        LProcessInterfaceSubProcess sub(process, encoding, 0.01);
        LProcessResult result = VTProjectMakeSnapshot(sub, *job.project, snapshot);
        if (result != LProcessResultSuccess)
            return result;
    }
    // 3. The bytes onto the disk, on a worker, with their digest when the file becomes the
    // project's own. The worker holds the write: one stuck on a share that does not answer is
    // left to it when stopped.
    struct HeldWrite {
        VTProjectWriteSnapshot write;
        std::string digest;
    };
    auto held = std::make_shared<HeldWrite>();
    held->write.path = job.path;
    held->write.snapshot = std::move(snapshot);
    if (!job.leaveProjectUnchanged)
        held->write.digest = &held->digest;
    {
        const double written = encoding + 0.01;
        LProcessInterfaceSubProcess sub(process, written, 1 - written);
        LProcessResult result = ProcessLeavable(
            sub, std::shared_ptr<VTProjectWriteSnapshot>(held, &held->write), &job.left);
        if (result != LProcessResultSuccess)
            return result;
    }
    if (!job.leaveProjectUnchanged) {
        job.project->SetPath(job.path);
        job.project->fileIdentity = held->write.identity;
        job.project->SetSaveState(VTProjectSaveStateSaved);
    }
    return LProcessResultSuccess;
}

LProcessResult Process(LProcessInterface& process, VTProjectLoad& job)
{
    char file[kLPathSize];
    LFile::_GetFileFromPath(file, job.path);
    process.SetStatusF(0, "Laddar %s", file);
    if (!job.project)
        return Fail(process, "Det gick inte att öppna filen.");
    if (!LFile::TestFileExists(job.path))
        return Fail(process, "Det gick inte att hitta filen.");
    char extension[kLPathSize] = "";
    LFile::_GetFileExtensionFromPath(extension, job.path);
    std::optional<VTPicturesOnlyChecked> onlyChecked;
    if (job.checkOnly)
        onlyChecked.emplace();
    LProcessResult result;
    if (strcasecmp(extension, ".vtproj") == 0) {
        LInputStreamFile stream;
        // The file is read whether or not the shared lock was had.
        if (!stream.Open(job.path, 3000))
            return Fail(process, "Det gick inte att öppna filen.");
        // The file as it was opened, whatever happens to the path while it is read.
        struct stat opened { };
        const std::string identity
            = ::fstat(stream.GetDescriptor(), &opened) == 0 ? IdentityOf(opened) : "";
        result = VTProjectReadSDF(process, stream, *job.project);
        std::string digested = identity;
        // The digest of the bytes read, on a worker, from the file as it was opened (mostly in
        // the system's cache by now): a file that comes back elsewhere, byte for byte, is the
        // same. Kept only when the file did not change while it was read.
        if (result == LProcessResultSuccess && !job.checkOnly && !identity.empty()) {
            FileDigest digest { stream.GetDescriptor(), uint64_t(opened.st_size), {} };
            LProcessThreadData<FileDigest> worker(digest);
            result = Process(process, worker);
            struct stat after { };
            if (result == LProcessResultSuccess && !digest.digest.empty()
                && ::fstat(stream.GetDescriptor(), &after) == 0 && IdentityOf(after) == identity)
                digested += kDigestMark + digest.digest;
        }
        if (result == LProcessResultSuccess) {
            job.project->SetPath(job.path);
            job.project->fileIdentity = digested;
        }
    } else if (strcasecmp(extension, ".vtx") == 0) {
        // Saved under the new name, which may name a file already: a file the project did not
        // come from, which it has no identity of, so that the first save asks before it
        // replaces it.
        result = VTProjectLoadXML(process, *job.project, job.path);
        job.project->fileIdentity.clear();
    } else {
        return Fail(process, kNotAProject);
    }
    if (result == LProcessResultSuccess)
        job.project->SetSaveState(VTProjectSaveStateSaved);
    return result;
}
