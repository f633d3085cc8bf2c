#pragma once

// Names of the protocol classes, for headers that only pass them around.
class Bytes;
class DebitResponse;
class GiftResponse;
class Image;
class ImageMenuItem;
class ImageResponse;
class InitialResponse;
class LikeItResponse;
class MediaResponse;
class MenuItem;
class Properties;
class Response;
class ResponseParser;
class ResponseWriter;
class SubMenuItemResponse;
class SubmitSurveyResponse;
class SurveyResponse;
class TickerItem;
class ToneInfoResponse;
class ToneMenuItem;
class ToneResponse;
class ToneUploadResponse;
