/*
 * Holds pairs of XML texts, an input document and the document expected after its upgrade, shared
 * by the tests that run whole documents through the upgrade steps. Inputs without a doc_version
 * attribute are upgraded from the first step on; tests that need another version insert the
 * attribute into the root element. An upgrade leaves doc_version as it was, so input and
 * expectation carry the same value. Several inputs hold both outcomes of a rule, such as an index
 * that moves next to one that stays. A changed upgrade rule has to be followed in each expected
 * text it touches.
 */
#pragma once

namespace velmora {

// Hand-written documents of the oldest versions and what the upgrade rules
// make of them.

namespace VelmoraTest {

// Values are picked so that the result shows which rule ran. BaseNote 60 becomes Transpose 48 - 60
// = -12 and BaseNote 50 becomes -2; Channel 1 and 3 become 0 and 2; FilterType 2 becomes 3. The
// note range -1 to -1 opens to 0 to 119, and AssignedTrack -1 becomes 0 while 3 stays.
// DestDeviceIndex 0 into the ModulationSet becomes 1 because a mixer device is put in front of the
// set's devices, while index 3 into the SampleFxChain stays. The Lfo1 mode Off turns into an
// inactive device with mode Sin.
inline const char kInstrumentVersion0[] = R"(
<Instrument>
  <GlobalProperties>
    <Macro>
      <Mappings>
        <Mapping><DestChainType>ModulationSet</DestChainType><DestDeviceIndex>0</DestDeviceIndex></Mapping>
        <Mapping><DestChainType>SampleFxChain</DestChainType><DestDeviceIndex>3</DestDeviceIndex></Mapping>
      </Mappings>
    </Macro>
  </GlobalProperties>
  <Samples>
    <Sample type="TInstrumentSample">
      <SampleFileName>Kick.wav</SampleFileName>
      <BeatSyncIsOn>false</BeatSyncIsOn>
    </Sample>
  </Samples>
  <NewNoteAction>Cut</NewNoteAction>
  <SampleSplitMap>
    <Mappings><Mapping><Sample>0</Sample></Mapping></Mappings>
  </SampleSplitMap>
  <Envelopes>
    <Volume>
      <State>true</State>
      <Sustain>true</Sustain>
      <Decay>0.5</Decay>
      <Lfo1>
        <Frequency>2</Frequency>
        <Amplitude>0.3</Amplitude>
        <Dephase>0.25</Dephase>
        <Mode>Off</Mode>
      </Lfo1>
    </Volume>
    <Cutoff>
      <State>false</State>
      <Sustain>false</Sustain>
      <AutoAmp>
        <State>true</State>
        <Attack>0.1</Attack>
        <Release>0.2</Release>
        <Amount>0.7</Amount>
      </AutoAmp>
    </Cutoff>
    <FilterType>2</FilterType>
    <VolumeInputValue>0.8</VolumeInputValue>
    <PitchModulationRange>12</PitchModulationRange>
  </Envelopes>
  <VstiProperties>
    <VstDeviceDoc>
      <OptionalNodes>
        <OptionalNode type="VstDeviceDocument">
          <PluginName>Synth</PluginName>
          <PlugUniqueId>1234</PlugUniqueId>
          <NumberOfParameters>2</NumberOfParameters>
          <Parameter0>0.5</Parameter0>
          <Parameter1>0.25</Parameter1>
          <ParameterChunk>AAAA</ParameterChunk>
          <UseParameterByteBag>false</UseParameterByteBag>
        </OptionalNode>
      </OptionalNodes>
    </VstDeviceDoc>
    <BaseNote>60</BaseNote>
    <Channel>1</Channel>
  </VstiProperties>
  <MidiProperties>
    <BaseNote>50</BaseNote>
    <Channel>3</Channel>
    <IsActive>true</IsActive>
  </MidiProperties>
  <MidiInputProperties>
    <NoteRangeStart>-1</NoteRangeStart>
    <NoteRangeEnd>-1</NoteRangeEnd>
    <IsActive>true</IsActive>
  </MidiInputProperties>
  <PerformanceMidiMap>
    <Entry><AssignedTrack>-1</AssignedTrack></Entry>
    <Entry><AssignedTrack>3</AssignedTrack></Entry>
  </PerformanceMidiMap>
  <PhraseGenerator>
    <PhraseMap>
      <MappingsEnabled>false</MappingsEnabled>
      <Mappings>
        <Mapping>
          <Phrase>0</Phrase>
          <BaseNote>48</BaseNote>
          <KeyTracking>true</KeyTracking>
          <Loop>false</Loop>
        </Mapping>
      </Mappings>
    </PhraseMap>
  </PhraseGenerator>
</Instrument>
)";

// Mixes devices that are renamed by their type attribute with two, ChorusDevice and CombDevice,
// that already have their later names and only get their values converted. TUnknownDocument has no
// new name, so it must keep its element name and type, yet its IsBypassed is still turned into
// IsActive. TLfoDocument is empty to show what is added to a device that brings nothing along. The
// plugin name also occurs inside RunTimePresetA, which checks that the plugin rules reach a nested
// DeviceSlot and not just the device itself.
inline const char kDeviceChainVersion0[] = R"(
<FilterDeviceContainer>
  <Devices>
    <Device type="TVstDeviceDocument">
      <IsBypassed>true</IsBypassed>
      <PluginName>Fx</PluginName>
      <PlugUniqueId>77</PlugUniqueId>
      <NumberOfParameters>1</NumberOfParameters>
      <Parameter0>0.5</Parameter0>
      <ParameterChunk>AA</ParameterChunk>
      <UseParameterByteBag>false</UseParameterByteBag>
      <RunTimePresetA>
        <DeviceSlot><PluginName>Fx</PluginName><PlugUniqueId>77</PlugUniqueId></DeviceSlot>
      </RunTimePresetA>
    </Device>
    <Device type="TEq5Document">
      <IsBypassed>false</IsBypassed>
      <Graph><VisualizationMode>1</VisualizationMode></Graph>
      <Frequency2>1000</Frequency2>
      <BandWidth5>3</BandWidth5>
    </Device>
    <Device type="TSequencerTrackDevice"><IsBypassed>false</IsBypassed></Device>
    <Device type="TUnknownDocument"><IsBypassed>true</IsBypassed></Device>
    <Device type="TLfoDocument"/>
    <Device type="TMidiCCDocument">
      <MidiMapping type="TMidiMapping"><Mode>3</Mode><CCNumber>7</CCNumber></MidiMapping>
    </Device>
    <ChorusDevice type="ChorusDevice"><Delay><Value>1000</Value></Delay></ChorusDevice>
    <CombDevice type="CombDevice"><Frequency><Value>32</Value></Frequency></CombDevice>
  </Devices>
</FilterDeviceContainer>
)";

// Device rules have to work on DeviceSlot elements too, where the type attribute alone names the
// device and the element name stays. Frequency9, BandWidth0 and Frequency10 probe the range of
// numbered Eq10Device members: 9 and 0 are converted, 10 is left alone. The KovvelDevice slot
// nests further devices, so its VelocityScaling, MidiMapping and PluginType show that the rules
// also apply below a slot's own level. The root name is the same before and after, unlike that of
// instruments and device chains.
inline const char kDevicePresetVersion0[] = R"(
<FilterDevicePreset>
  <DeviceSlot type="ChorusDevice"><Delay><Value>250</Value></Delay></DeviceSlot>
  <DeviceSlot type="Eq10Device"><Frequency9>80</Frequency9><BandWidth0>2</BandWidth0><Frequency10>5</Frequency10></DeviceSlot>
  <DeviceSlot type="LfoDevice"/>
  <DeviceSlot type="KovvelDevice">
    <VelocityDevice><VelocityScaling>1</VelocityScaling></VelocityDevice>
    <MidiMapping type="TMidiMapping"><Mode>5</Mode><CCNumber>1</CCNumber></MidiMapping>
    <AudioPluginDevice><PluginType>LADSAP</PluginType></AudioPluginDevice>
  </DeviceSlot>
</FilterDevicePreset>
)";

// The five input values stand directly below the root here and end up inside a mixer device, each
// with its own number so that a mix-up between them would show: 1, 0.5, 0.25, 0.75 and 0.
// UseOldFilters true has to become FilterBankVersion 1; a set that never had the element gets
// version 2, as the instrument results show. The two devices check that the generic Device element
// takes the name given by its type, with the order of the devices kept.
inline const char kModulationSetVersion0[] = R"(
<SampleModulationSet>
  <Name>Pad</Name>
  <VolumeInputValue>1</VolumeInputValue>
  <PanningInputValue>0.5</PanningInputValue>
  <PitchInputValue>0.25</PitchInputValue>
  <CutoffInputValue>0.75</CutoffInputValue>
  <ResonanceInputValue>0</ResonanceInputValue>
  <PitchModulationRange>12</PitchModulationRange>
  <UseOldFilters>true</UseOldFilters>
  <Devices>
    <Device type="SampleLfoModulationDevice"><Target>Volume</Target></Device>
    <Device type="SampleAhdsrModulationDevice"><Target>Cutoff</Target></Device>
  </Devices>
</SampleModulationSet>
)";

// What they become.

inline const char kInstrumentCurrent[] = R"(
<VelmoraInstrument>
  <GlobalProperties>
    <Macro>
      <Mappings>
        <Mapping>
          <DestChainType>ModulationSet</DestChainType>
          <DestDeviceIndex>1</DestDeviceIndex>
        </Mapping>
        <Mapping>
          <DestChainType>SampleFxChain</DestChainType>
          <DestDeviceIndex>3</DestDeviceIndex>
        </Mapping>
      </Mappings>
    </Macro>
  </GlobalProperties>
  <PluginGenerator>
    <Transpose>-12</Transpose>
    <Channel>0</Channel>
    <PluginDevice type="AudioPluginDevice">
      <PluginIdentifier>Synth</PluginIdentifier>
      <ParameterChunk>AAAA</ParameterChunk>
      <ParameterChunkType>Chunk</ParameterChunkType>
      <Parameters>
        <Parameter>0.5</Parameter>
        <Parameter>0.25</Parameter>
      </Parameters>
      <PluginType>VST</PluginType>
      <PluginDisplayName>Synth</PluginDisplayName>
    </PluginDevice>
  </PluginGenerator>
  <MidiGenerator>
    <Transpose>-2</Transpose>
    <Channel>2</Channel>
  </MidiGenerator>
  <MidiInputProperties>
    <NoteRangeStart>0</NoteRangeStart>
    <NoteRangeEnd>119</NoteRangeEnd>
  </MidiInputProperties>
  <PerformanceMidiMap>
    <Entry>
      <AssignedTrack>0</AssignedTrack>
    </Entry>
    <Entry>
      <AssignedTrack>3</AssignedTrack>
    </Entry>
  </PerformanceMidiMap>
  <PhraseGenerator>
    <PhraseMap>
      <Mappings>
        <Mapping>
          <Phrase>0</Phrase>
          <TriggerOptions>
            <BaseNote>48</BaseNote>
            <KeyTracking>true</KeyTracking>
            <Loop>false</Loop>
          </TriggerOptions>
        </Mapping>
      </Mappings>
    </PhraseMap>
    <PlaybackMode>Off</PlaybackMode>
  </PhraseGenerator>
  <SampleGenerator>
    <Samples>
      <Sample type="Sample">
        <FileName>Kick.wav</FileName>
        <BeatSyncIsActive>false</BeatSyncIsActive>
        <NewNoteAction>Cut</NewNoteAction>
        <SelectedPresetIsModified>true</SelectedPresetIsModified>
        <SelectedPresetName>Init</SelectedPresetName>
      </Sample>
    </Samples>
    <SplitMap>
      <NoteOnMappings>
        <NoteOnMapping>
          <Sample>0</Sample>
        </NoteOnMapping>
      </NoteOnMappings>
      <SelectedPresetIsModified>true</SelectedPresetIsModified>
      <SelectedPresetName>Init</SelectedPresetName>
    </SplitMap>
    <ModulationSets>
      <ModulationSet>
        <FilterType>3</FilterType>
        <FilterBankVersion>2</FilterBankVersion>
        <Name>Set 01</Name>
        <Devices>
          <SampleMixerModulationDevice type="SampleMixerModulationDevice">
            <Volume>
              <Value>0.8</Value>
            </Volume>
            <Panning/>
            <Pitch/>
            <Cutoff/>
            <Resonance/>
            <Drive>
              <Value>0.0</Value>
            </Drive>
            <PitchModulationRange>12</PitchModulationRange>
          </SampleMixerModulationDevice>
          <SampleEnvelopeModulationDevice type="SampleEnvelopeModulationDevice" temp="true">
            <SustainIsActive>true</SustainIsActive>
            <Target>Volume</Target>
            <Decay>
              <Value>0.5</Value>
            </Decay>
            <IsActive>
              <Value>1</Value>
            </IsActive>
          </SampleEnvelopeModulationDevice>
          <SampleEnvelopeModulationDevice type="SampleEnvelopeModulationDevice" temp="true">
            <SustainIsActive>false</SustainIsActive>
            <Target>Cutoff</Target>
            <Decay/>
            <IsActive>
              <Value>0</Value>
            </IsActive>
          </SampleEnvelopeModulationDevice>
          <SampleLfoModulationDevice type="SampleLfoModulationDevice" temp="true">
            <Mode>Sin</Mode>
            <Target>Volume</Target>
            <Frequency>
              <Value>2</Value>
            </Frequency>
            <Amplitude>
              <Value>0.3</Value>
            </Amplitude>
            <Dephase>
              <Value>0.25</Value>
            </Dephase>
            <IsActive>
              <Value>0</Value>
            </IsActive>
          </SampleLfoModulationDevice>
          <SampleAutoAmpModulationDevice type="SampleAutoAmpModulationDevice" temp="true">
            <Target>Cutoff</Target>
            <Attack>
              <Value>0.1</Value>
            </Attack>
            <Release>
              <Value>0.2</Value>
            </Release>
            <Amount>
              <Value>0.7</Value>
            </Amount>
            <IsActive>
              <Value>1</Value>
            </IsActive>
          </SampleAutoAmpModulationDevice>
        </Devices>
      </ModulationSet>
    </ModulationSets>
  </SampleGenerator>
</VelmoraInstrument>
)";

// IsActive is the inverse of IsBypassed, so true gives 0 and false gives 1; a device that had no
// IsBypassed gets an empty IsActive. Frequency2 keeps its old text and gains a Value child with
// the same number, hence the mixed content, while BandWidth5 is outside the converted members and
// stays plain. UseParameterByteBag false ends as the chunk type Chunk, in line with the converters
// that turn false into VstChunk and VstChunk into Chunk. PlugUniqueId is dropped, and the plugin
// name serves as both identifier and display name.
inline const char kDeviceChainCurrent[] = R"(
<VelmoraDeviceChain>
  <Devices>
    <AudioPluginDevice type="AudioPluginDevice">
      <PluginIdentifier>Fx</PluginIdentifier>
      <ParameterChunk>AA</ParameterChunk>
      <ParameterChunkType>Chunk</ParameterChunkType>
      <RunTimePresetA>
        <DeviceSlot>
          <PluginIdentifier>Fx</PluginIdentifier>
          <PluginType>VST</PluginType>
          <PluginDisplayName>Fx</PluginDisplayName>
        </DeviceSlot>
      </RunTimePresetA>
      <Parameters>
        <Parameter>0.5</Parameter>
      </Parameters>
      <PluginType>VST</PluginType>
      <PluginDisplayName>Fx</PluginDisplayName>
      <IsActive>
        <Value>0</Value>
      </IsActive>
    </AudioPluginDevice>
    <Eq5Device type="Eq5Device">
      <Graph>
        <Visualization>1</Visualization>
      </Graph>
      <Frequency2>1000<Value>1000</Value></Frequency2>
      <BandWidth5>3</BandWidth5>
      <IsActive>
        <Value>1</Value>
      </IsActive>
    </Eq5Device>
    <TrackMixerDevice type="TrackMixerDevice">
      <IsActive>
        <Value>1</Value>
      </IsActive>
    </TrackMixerDevice>
    <Device type="TUnknownDocument">
      <IsActive>
        <Value>0</Value>
      </IsActive>
    </Device>
    <LfoDevice type="LfoDevice">
      <UseAdjustedEnvelopeLength>false</UseAdjustedEnvelopeLength>
      <IsActive/>
    </LfoDevice>
    <MidiCCDevice type="MidiCCDevice">
      <MidiMapping>
        <ControllerMode>Relative bin offset</ControllerMode>
        <CCNumberOrNote>7</CCNumberOrNote>
      </MidiMapping>
      <IsActive/>
    </MidiCCDevice>
    <ChorusDevice type="ChorusDevice">
      <Delay>
        <Value>1</Value>
      </Delay>
      <IsActive/>
    </ChorusDevice>
    <CombDevice type="CombDevice">
      <Frequency>
        <Value>0</Value>
      </Frequency>
      <IsActive/>
    </CombDevice>
  </Devices>
</VelmoraDeviceChain>
)";

// A slot gets no IsActive, in contrast to the devices of a chain, so rules that add it must not
// match DeviceSlot. The chorus delay 250 becomes the square root of 250 / 1000, which is 0.5.
// Mapping mode 5 becomes "Relative two's comp", CCNumber becomes CCNumberOrNote, and the
// MidiMapping loses its type attribute. The plugin type spelled LADSAP is corrected to LADSPA. The
// LfoDevice slot gains UseAdjustedEnvelopeLength with false, the same as an LfoDevice in a chain
// does.
inline const char kDevicePresetCurrent[] = R"(
<FilterDevicePreset>
  <DeviceSlot type="ChorusDevice">
    <Delay>
      <Value>0.5</Value>
    </Delay>
  </DeviceSlot>
  <DeviceSlot type="Eq10Device">
    <Frequency9>80<Value>80</Value></Frequency9>
    <BandWidth0>2<Value>2</Value></BandWidth0>
    <Frequency10>5</Frequency10>
  </DeviceSlot>
  <DeviceSlot type="LfoDevice">
    <UseAdjustedEnvelopeLength>false</UseAdjustedEnvelopeLength>
  </DeviceSlot>
  <DeviceSlot type="KovvelDevice">
    <VelocityDevice>
      <DestScaling>1</DestScaling>
    </VelocityDevice>
    <MidiMapping>
      <ControllerMode>Relative two's comp</ControllerMode>
      <CCNumberOrNote>1</CCNumberOrNote>
    </MidiMapping>
    <AudioPluginDevice>
      <PluginType>LADSPA</PluginType>
    </AudioPluginDevice>
  </DeviceSlot>
</FilterDevicePreset>
)";

// The mixer device has to come first: parameter links address devices by index, and the instrument
// fixture moves its ModulationSet link from 0 to 1 for that reason. Each input value sits in a
// Value child with its text untouched, but PitchModulationRange stays a plain element. Drive has
// no counterpart in the old set and starts at 0.0. The LFO and AHDSR devices get neither IsActive
// nor TempoSynced here, although the same device types do inside an instrument, so the two kinds
// of document don't share those rules.
inline const char kModulationSetCurrent[] = R"(
<SampleModulationSet>
  <Name>Pad</Name>
  <FilterBankVersion>1</FilterBankVersion>
  <Devices>
    <SampleMixerModulationDevice type="SampleMixerModulationDevice">
      <Volume>
        <Value>1</Value>
      </Volume>
      <Panning>
        <Value>0.5</Value>
      </Panning>
      <Pitch>
        <Value>0.25</Value>
      </Pitch>
      <Cutoff>
        <Value>0.75</Value>
      </Cutoff>
      <Resonance>
        <Value>0</Value>
      </Resonance>
      <Drive>
        <Value>0.0</Value>
      </Drive>
      <PitchModulationRange>12</PitchModulationRange>
    </SampleMixerModulationDevice>
    <SampleLfoModulationDevice type="SampleLfoModulationDevice">
      <Target>Volume</Target>
    </SampleLfoModulationDevice>
    <SampleAhdsrModulationDevice type="SampleAhdsrModulationDevice">
      <Target>Cutoff</Target>
    </SampleAhdsrModulationDevice>
  </Devices>
</SampleModulationSet>
)";

// A version-14 instrument: devices that step 13 did not make, a phrase
// map without mappings, a sample generator without split map.
inline const char kInstrumentVersion14[] = R"(
<VelmoraInstrument doc_version="14">
  <SampleGenerator>
    <Modulations>
      <FilterType>0</FilterType>
      <Devices>
        <Device type="SampleAhdsrModulationDevice">
          <IsActive>true</IsActive>
          <Attack><Value>30720</Value></Attack>
          <Release><Value>3840</Value></Release>
        </Device>
        <Device type="SampleLfoModulationDevice">
          <Frequency><Value>14.0625</Value></Frequency>
          <Delay><Value>4096</Value></Delay>
        </Device>
        <Device type="SampleFaderModulationDevice">
          <Duration><Value>2048</Value></Duration>
        </Device>
        <Device type="SampleEnvelopeModulationDevice" temp="true">
          <Decay><Value>0.5</Value></Decay>
        </Device>
      </Devices>
    </Modulations>
  </SampleGenerator>
  <PhraseGenerator>
    <PhraseMap><MappingsEnabled>true</MappingsEnabled></PhraseMap>
  </PhraseGenerator>
</VelmoraInstrument>
)";

// Times are scaled to 0 to 1: Attack 30720 gives 1, Release 3840 gives the cube root of 1/8, 0.5,
// and Duration 2048 of 16384 gives 0.5 as well. These devices also gain TempoSynced. The envelope
// device marked temp="true" gets neither: its Decay 0.5 is already in the new range, and scaling
// it again would spoil it. The mark is the one that devices made from old envelopes carry.
// MappingsEnabled true ends as the playback mode Selective, so the Keymap that the converter
// answers is not the final text. The missing split map is created with its preset members alone.
inline const char kInstrumentVersion14Current[] = R"(
<VelmoraInstrument doc_version="14">
  <SampleGenerator>
    <ModulationSets>
      <ModulationSet>
        <FilterType>1</FilterType>
        <FilterBankVersion>2</FilterBankVersion>
        <Name>Set 01</Name>
        <Devices>
          <SampleMixerModulationDevice type="SampleMixerModulationDevice">
            <Volume/><Panning/><Pitch/><Cutoff/><Resonance/>
            <Drive><Value>0.0</Value></Drive>
          </SampleMixerModulationDevice>
          <SampleAhdsrModulationDevice type="SampleAhdsrModulationDevice">
            <Attack><Value>1</Value></Attack>
            <Release><Value>0.5</Value></Release>
            <TempoSynced>true</TempoSynced>
            <IsActive><Value>1</Value></IsActive>
          </SampleAhdsrModulationDevice>
          <SampleLfoModulationDevice type="SampleLfoModulationDevice">
            <Frequency><Value>1</Value></Frequency>
            <Delay><Value>1</Value></Delay>
            <TempoSynced>true</TempoSynced>
            <IsActive/>
          </SampleLfoModulationDevice>
          <SampleFaderModulationDevice type="SampleFaderModulationDevice">
            <Duration><Value>0.5</Value></Duration>
            <TempoSynced>true</TempoSynced>
            <IsActive/>
          </SampleFaderModulationDevice>
          <SampleEnvelopeModulationDevice type="SampleEnvelopeModulationDevice" temp="true">
            <Decay><Value>0.5</Value></Decay>
            <IsActive/>
          </SampleEnvelopeModulationDevice>
        </Devices>
      </ModulationSet>
    </ModulationSets>
    <SplitMap>
      <SelectedPresetIsModified>true</SelectedPresetIsModified>
      <SelectedPresetName>Init</SelectedPresetName>
    </SplitMap>
  </SampleGenerator>
  <PhraseGenerator>
    <PhraseMap/>
    <PlaybackMode>Selective</PlaybackMode>
  </PhraseGenerator>
</VelmoraInstrument>
)";

}  // namespace VelmoraTest

}  // namespace velmora
