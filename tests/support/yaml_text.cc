/*
 * Writes a JSON value as YAML by walking it recursively and handing libyaml's emitter one event at
 * a time. The emitter passes its output to a callback that gathers it in one string. Events must
 * come in the order stream start, document start, value, document end, stream end, and an event
 * the emitter refuses ends the walk with an exception.
 */
#include "support/yaml_text.h"

#include <yaml.h>

#include <stdexcept>

#include "resume/yaml_tree.h"

namespace vitae {
namespace {

class Emitter {
 public:
  // The emitter keeps a pointer to text_, so the object must stay where it was built.
  Emitter() {
    yaml_emitter_initialize(&emitter_);
    yaml_emitter_set_output(&emitter_, &Emitter::write, &text_);
    yaml_emitter_set_unicode(&emitter_, 1);
    yaml_emitter_set_width(&emitter_, 72);
  }
  ~Emitter() { yaml_emitter_delete(&emitter_); }

  std::string emit(const nlohmann::json& json) {
    yaml_event_t e;
    yaml_stream_start_event_initialize(&e, YAML_UTF8_ENCODING);
    put(e);
    yaml_document_start_event_initialize(&e, nullptr, nullptr, nullptr, 1);
    put(e);
    value(json);
    yaml_document_end_event_initialize(&e, 1);
    put(e);
    yaml_stream_end_event_initialize(&e);
    put(e);
    // The emitter buffers its output; text_ is sure to be whole only after the stream end event.
    return text_;
  }

 private:
  static int write(void* data, unsigned char* buffer, size_t size) {
    static_cast<std::string*>(data)->append(reinterpret_cast<char*>(buffer),
                                            size);
    return 1;
  }

  // libyaml takes over the event even when it fails, so callers never delete it.
  void put(yaml_event_t& e) {
    if (!yaml_emitter_emit(&emitter_, &e)) {
      throw std::runtime_error(emitter_.problem ? emitter_.problem : "emit");
    }
  }

  // The two 1s let the text stand without a tag, both plain and quoted. libyaml copies the text.
  void scalar(const std::string& text, yaml_scalar_style_t style) {
    yaml_event_t e;
    yaml_scalar_event_initialize(
        &e, nullptr, nullptr,
        reinterpret_cast<yaml_char_t*>(const_cast<char*>(text.data())),
        static_cast<int>(text.size()), 1, 1, style);
    put(e);
  }

  void value(const nlohmann::json& json) {
    yaml_event_t e;
    if (json.is_object()) {
      yaml_mapping_start_event_initialize(&e, nullptr, nullptr, 1,
                                          YAML_BLOCK_MAPPING_STYLE);
      put(e);
      for (const auto& [key, item] : json.items()) {
        scalar(key, YAML_ANY_SCALAR_STYLE);
        value(item);
      }
      yaml_mapping_end_event_initialize(&e);
      put(e);
    } else if (json.is_array()) {
      yaml_sequence_start_event_initialize(&e, nullptr, nullptr, 1,
                                           YAML_BLOCK_SEQUENCE_STYLE);
      put(e);
      for (const nlohmann::json& item : json) value(item);
      yaml_sequence_end_event_initialize(&e);
      put(e);
    } else if (json.is_string()) {
      const std::string& text = json.get_ref<const std::string&>();
      // Null is written below as a bare ~, so a text that reads the same way needs quotes to stay
      // a text.
      bool reads_as_null = plainKind(text) == JsonNode::Kind::Null;
      scalar(text, reads_as_null ? YAML_DOUBLE_QUOTED_SCALAR_STYLE
                                 : YAML_ANY_SCALAR_STYLE);
    } else if (json.is_null()) {
      scalar("~", YAML_PLAIN_SCALAR_STYLE);
    } else {
      // Booleans and numbers keep their JSON spelling, such as true or 2.5.
      scalar(json.dump(), YAML_PLAIN_SCALAR_STYLE);
    }
  }

  yaml_emitter_t emitter_;
  std::string text_;
};

}  // namespace

std::string yamlFromJson(const nlohmann::json& json) {
  return Emitter().emit(json);
}

}  // namespace vitae
